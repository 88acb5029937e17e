/*
 * Wraps the project's own decoder modules in the Decoder interface, so that runners can treat them
 * like the peer libraries. The family chosen at construction selects the module, its parameter
 * block and the way its texts are normalised. Each decode creates a handle, runs the module,
 * copies the texts out, frees the results and destroys the handle, in that order, because the
 * results belong to the module. Normalising follows once the clock has stopped.
 */
#include "decoders.h"

#include <chrono>
#include <cstring>

#include "decode/module.h"
#include "decoders/standard.h"

namespace corpus {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The kind decides how a text is normalised; a code without a case here becomes Other.
LinearKind KindOfOurs(int32_t symbology)
{
    switch (symbology) {
    case 18:
        return LinearKind::Code128;
    case 17:
        return LinearKind::Code39;
    case 19:
        return LinearKind::Code93;
    case 21:
        return LinearKind::Ean13;
    case 22:
        return LinearKind::Ean8;
    case 23:
        return LinearKind::UpcA;
    case 24:
        return LinearKind::UpcE;
    case 20:
        return LinearKind::Itf;
    case 26:
        return LinearKind::Codabar;
    default:
        return LinearKind::Other;
    }
}

class Ours : public Decoder {
public:
    explicit Ours(Family family) : family_(family)
    {
        // The set is a local copy and only the module pointer is kept, so the module itself must
        // outlive this object.
        const pyxora::DecoderSet set = pyxora::StandardDecoderSet();
        module_ = family == Family::Qr ? set.qr : family == Family::Linear ? set.linear : set.datamatrix;
    }
    std::string Name() const override { return "ours"; }
    // Covers the two entry points that Decode calls unchecked; FreeResults and DestroyDecoder are
    // optional and tested where they are used.
    bool Present() const override
    {
        return module_ != nullptr && module_->CreateDecoder != nullptr && module_->Decode != nullptr;
    }

    Outcome Decode(const Frame& frame) override
    {
        Outcome out;
        if (!Present()) return out;
        std::vector<uint8_t> pixels = frame.pixels;  // a module may binarise its image in place
        // Built afresh for each call, as the module gets a writable pointer to them. DataMatrix
        // has no block and passes null.
        pyxora::QrParams qr = pyxora::GlueQrParams();
        pyxora::LinearParams linear = pyxora::GlueLinearParams();
        int32_t* params = family_ == Family::Qr ? qr.data() : family_ == Family::Linear ? linear.data() : nullptr;

        pyxora::DecodeImage image;
        image.width = frame.width;
        image.stride = frame.width;
        image.height = frame.height;
        image.pixels = pixels.data();
        pyxora::DecodeResult* results = nullptr;
        int32_t count = 0;

        const auto t0 = Clock::now();
        pyxora::DecoderHandle handle = module_->CreateDecoder(0);
        out.code = module_->Decode(handle, params, &image, &results, &count);
        std::vector<std::pair<std::string, int32_t>> raw;
        if (results != nullptr) {
            // A result array with a count of 0 is read as one result. A negative code reads none,
            // yet the array is still freed below.
            const int32_t n = out.code >= 0 ? std::max<int32_t>(count, 1) : 0;
            for (int32_t i = 0; i < n; ++i) {
                const pyxora::DecodeResult& r = results[i];
                if (r.text != nullptr && r.length >= 0)
                    raw.emplace_back(std::string(r.text, static_cast<size_t>(r.length)), r.symbology);
            }
            if (module_->FreeResults != nullptr) module_->FreeResults(results, std::max<int32_t>(count, 1));
        }
        if (module_->DestroyDecoder != nullptr) module_->DestroyDecoder(handle);
        // The time includes creating and destroying the handle and copying the texts, not just the
        // Decode call.
        out.ms = MsSince(t0);

        for (auto& [text, symbology] : raw) {
            Reading r;
            if (family_ == Family::DataMatrix) {
                r.text = NormaliseDataMatrixText(text);
            } else if (family_ == Family::Qr) {
                // The list must hold at least one form: the first becomes the text, the rest its
                // alternatives.
                std::vector<std::string> forms = NormaliseQrTextForms(text);
                r.text = forms.front();
                r.alternatives.assign(forms.begin() + 1, forms.end());
            } else {
                // A result with symbology 0 takes the one in the image struct that was passed to
                // Decode.
                const int32_t id = symbology != 0 ? symbology : image.symbology;
                r.kind = KindOfOurs(id);
                r.text =
                    NormaliseLinearText(r.kind, text, r.kind == LinearKind::Code128 ? Bytes::Latin1 : Bytes::Guess);
            }
            out.readings.push_back(std::move(r));
        }
        return out;
    }

private:
    Family family_;
    const pyxora::DecoderModule* module_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> MakeOurs(Family family)
{
    return std::make_unique<Ours>(family);
}

}  // namespace corpus
