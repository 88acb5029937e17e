// zxing-cpp as a peer: ReadBarcode with its default options, limited to the runner's formats.
#include "decoders.h"

// This has to precede the ZXing include: it makes text() return a UTF-8 std::string, which the
// code below passes on as it is.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <chrono>

namespace corpus {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

LinearKind KindOfZxing(ZXing::BarcodeFormat f)
{
    using F = ZXing::BarcodeFormat;
    switch (f) {
    case F::Code128:
        return LinearKind::Code128;
    case F::Code39:
        return LinearKind::Code39;
    case F::Code93:
        return LinearKind::Code93;
    case F::EAN13:
        return LinearKind::Ean13;
    case F::EAN8:
        return LinearKind::Ean8;
    case F::UPCA:
        return LinearKind::UpcA;
    case F::UPCE:
        return LinearKind::UpcE;
    case F::ITF:
        return LinearKind::Itf;
    case F::Codabar:
        return LinearKind::Codabar;
    default:
        return LinearKind::Other;
    }
}

class Zxing : public Decoder {
public:
    explicit Zxing(Family family) : family_(family)
    {
        using F = ZXing::BarcodeFormat;
        // The last branch takes whatever is neither QR nor DataMatrix, that is, the linear
        // formats.
        if (family == Family::Qr)
            hints_.setFormats(F::QRCode);
        else if (family == Family::DataMatrix)
            hints_.setFormats(F::DataMatrix);
        else
            hints_.setFormats(F::Codabar | F::Code39 | F::Code93 | F::Code128 | F::EAN8 | F::EAN13 | F::ITF | F::UPCA |
                              F::UPCE);
    }
    std::string Name() const override { return "zxing-cpp"; }

    Outcome Decode(const Frame& frame) override
    {
        Outcome out;
        const auto t0 = Clock::now();
        // The view only points into the frame's pixels, so the frame must stay alive and unchanged
        // until ReadBarcode returns.
        ZXing::ImageView view(frame.pixels.data(), frame.width, frame.height, ZXing::ImageFormat::Lum);
        // ReadBarcode gives a single result, so this peer reports at most one reading per frame,
        // even on a sheet full of symbols.
        const ZXing::Result result = ZXing::ReadBarcode(view, hints_);
        // The clock stops before any text conversion, as in the zbar peer, so that the two times
        // compare.
        out.ms = MsSince(t0);
        // An invalid result leaves the readings empty, but the time spent on the frame is still
        // reported.
        if (result.isValid()) {
            Reading r;
            if (family_ == Family::DataMatrix) {
                r.text = result.text();  // zxing-cpp's own UTF-8, by the symbol's ECIs
            } else if (family_ == Family::Qr) {
                r.text = GuessToUtf8(result.text());
            } else {
                r.kind = KindOfZxing(result.format());
                // The same normaliser and byte guess as for zbar, so linear texts from both peers
                // are compared in one form.
                r.text = NormaliseLinearText(r.kind, result.text(), Bytes::Guess);
            }
            out.readings.push_back(std::move(r));
        }
        return out;
    }

private:
    Family family_;
    ZXing::DecodeHints hints_;
};

}  // namespace

std::unique_ptr<Decoder> MakeZxing(Family family)
{
    return std::make_unique<Zxing>(family);
}

}  // namespace corpus
