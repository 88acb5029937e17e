// zbar as a peer: one image scanner per runner, every symbol it finds in a frame.
#include "decoders.h"

#include <zbar.h>

#include <chrono>

namespace corpus {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock cannot jump when the system time is set, so a span is never negative; the
// result keeps fractions of a millisecond.
double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

LinearKind KindOfZbar(zbar::zbar_symbol_type_t t)
{
    switch (t) {
    case zbar::ZBAR_CODE128:
        return LinearKind::Code128;
    case zbar::ZBAR_CODE39:
        return LinearKind::Code39;
    case zbar::ZBAR_CODE93:
        return LinearKind::Code93;
    case zbar::ZBAR_EAN13:
        return LinearKind::Ean13;
    case zbar::ZBAR_EAN8:
        return LinearKind::Ean8;
    case zbar::ZBAR_UPCA:
        return LinearKind::UpcA;
    case zbar::ZBAR_UPCE:
        return LinearKind::UpcE;
    case zbar::ZBAR_I25:
        return LinearKind::Itf;
    case zbar::ZBAR_CODABAR:
        return LinearKind::Codabar;
    // Linear types without a case of their own, such as DataBar, still yield a reading, with the
    // kind Other.
    default:
        return LinearKind::Other;
    }
}

class Zbar : public Decoder {
public:
    explicit Zbar(Family family) : family_(family), scanner_(zbar::zbar_image_scanner_create())
    {
        if (family == Family::Qr) {
            // ZBAR_NONE addresses every symbology at once. This must come before the QR line,
            // because in the other order it would switch QR off again.
            zbar::zbar_image_scanner_set_config(scanner_, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
            zbar::zbar_image_scanner_set_config(scanner_, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
        } else {
            // The linear symbologies with zbar's own defaults; its two-dimensional readers are left out.
            zbar::zbar_image_scanner_set_config(scanner_, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 0);
            zbar::zbar_image_scanner_set_config(scanner_, zbar::ZBAR_SQCODE, zbar::ZBAR_CFG_ENABLE, 0);
        }
    }
    ~Zbar() override { zbar::zbar_image_scanner_destroy(scanner_); }
    std::string Name() const override { return "zbar"; }
    // zbar reads no DataMatrix, so for that family Decode returns an empty outcome before touching
    // the scanner.
    bool Present() const override { return family_ != Family::DataMatrix; }

    Outcome Decode(const Frame& frame) override
    {
        Outcome out;
        if (!Present()) return out;
        const auto t0 = Clock::now();
        zbar::zbar_image_t* image = zbar::zbar_image_create();
        zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar::zbar_image_set_size(image, static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
        // Y800 is one grey byte per pixel. The null handler tells zbar not to free the buffer,
        // which stays with the frame and has to outlive the image.
        zbar::zbar_image_set_data(image, frame.pixels.data(), frame.pixels.size(), nullptr);
        zbar::zbar_scan_image(scanner_, image);
        // Symbols belong to the image, so text and type are copied out before it is destroyed. The
        // explicit length keeps NUL bytes inside a text.
        std::vector<std::pair<std::string, zbar::zbar_symbol_type_t>> raw;
        for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s != nullptr;
             s = zbar::zbar_symbol_next(s))
            raw.emplace_back(std::string(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s)),
                             zbar::zbar_symbol_get_type(s));
        zbar::zbar_image_destroy(image);
        // The time covers building the image, the scan and the copying. The text conversion below
        // is our own work and stays out of it.
        out.ms = MsSince(t0);
        for (auto& [text, type] : raw) {
            Reading r;
            if (family_ == Family::Qr) {
                r.text = GuessToUtf8(text);
            } else {
                // The kind is set first because the normaliser takes it as an argument; QR
                // readings leave it at its default.
                r.kind = KindOfZbar(type);
                r.text = NormaliseLinearText(r.kind, text, Bytes::Guess);
            }
            out.readings.push_back(std::move(r));
        }
        return out;
    }

private:
    Family family_;
    zbar::zbar_image_scanner_t* scanner_;
};

}  // namespace

std::unique_ptr<Decoder> MakeZbar(Family family)
{
    return std::make_unique<Zbar>(family);
}

}  // namespace corpus
