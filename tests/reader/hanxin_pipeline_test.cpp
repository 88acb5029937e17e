// A frame file holding a Han Xin and a DataMatrix symbol, through the replay build of the library:
// both texts reach the host.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <set>
#include <string>

#include "pyxora.h"
#include "reader/synth/synth_image.h"

namespace {

template <typename T>
T Symbol(void* lib, const char* name) {
  void* p = dlsym(lib, name);
  EXPECT_NE(p, nullptr) << name;
  return reinterpret_cast<T>(p);
}

TEST(HanXinPipeline, HanXinAndDataMatrixInOneFrameBothArrive) {
  // "汉信码" as the symbol's own GB 2312 bytes, beside a DataMatrix symbol.
  const synth::Modules hanxin = synth::ZintDump("-b HANXIN -d '汉信码'");
  const synth::Modules datamatrix = synth::ZintDump("-b DATAMATRIX -d 'Beside Han Xin'");
  ASSERT_GT(hanxin.cols, 0);
  ASSERT_GT(datamatrix.cols, 0);
  synth::Gray frame(600, 300, 235);
  synth::Placement left, right;
  left.module = 5;
  left.cx = 150;
  left.angle_deg = 8;
  right.module = 6;
  right.cx = 450;
  synth::Draw(frame, hanxin, left);
  synth::Draw(frame, datamatrix, right);
  const std::string path = testing::TempDir() + "hanxin_and_datamatrix.pgm";
  ASSERT_TRUE(synth::WritePgm(path, frame));

  setenv("PYXORA_REPLAY", path.c_str(), 1);
  void* lib = dlopen(PYXORA_REPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get_app_handle = Symbol<decltype(&GetAppHandle)>(lib, "GetAppHandle");
  auto start = Symbol<decltype(&StartDevice)>(lib, "StartDevice");
  auto release = Symbol<decltype(&ReleaseDevice)>(lib, "ReleaseDevice");
  auto set_hx = Symbol<decltype(&setHXable)>(lib, "setHXable");
  auto set_dm = Symbol<decltype(&setDMable)>(lib, "setDMable");
  auto get_message = Symbol<decltype(&PyxGetMessage)>(lib, "PyxGetMessage");
  auto free_text = Symbol<decltype(&PyxFreeText)>(lib, "PyxFreeText");
  ASSERT_FALSE(testing::Test::HasFailure());

  get_app_handle(6);
  set_hx(1);
  set_dm(1);
  ASSERT_EQ(start(), 1);
  std::set<std::string> texts;
  for (int i = 0; i < 10 && texts.size() < 2; ++i) {
    PyxMsg msg{};
    if (get_message(6, &msg, 30000) != 1) break;
    if (msg.message != 0x7Bu || msg.wParam == 0) continue;
    texts.insert(std::string(reinterpret_cast<const char*>(msg.wParam), size_t(msg.lParam)));
    free_text(reinterpret_cast<void*>(msg.wParam));
  }
  release();
  dlclose(lib);
  unsetenv("PYXORA_REPLAY");
  EXPECT_EQ(texts, (std::set<std::string>{"\xBA\xBA\xD0\xC5\xC2\xEB", "Beside Han Xin"}));
}

}  // namespace
