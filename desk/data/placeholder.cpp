// placeholder until the area has its first source
namespace { [[maybe_unused]] int area_placeholder_data; }
