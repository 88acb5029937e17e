// The three decoders a corpus runner compares: ours (through the standard decoder set, with the
// parameter block the pipeline passes), zxing-cpp and zbar (which has no DataMatrix reader). Each call times one decode of one frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corpus_io.h"
#include "text_norm.h"

namespace corpus {

enum class Family { Qr, Linear, DataMatrix };

// One text a decoder reported, already normalised to UTF-8.
struct Reading {
    std::string text;
    LinearKind kind = LinearKind::Other;    // linear readings only
    std::vector<std::string> alternatives;  // other forms the same bytes may stand for
};

struct Outcome {
    std::vector<Reading> readings;  // empty: nothing decoded
    double ms = 0;
    int code = 0;  // ours: the Decode return code
};

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual std::string Name() const = 0;
    // False when the decoder is not in this build (an empty slot of ours): it decodes nothing.
    virtual bool Present() const { return true; }
    // `frame` is copied first when the decoder may write into it.
    virtual Outcome Decode(const Frame& frame) = 0;
};

std::unique_ptr<Decoder> MakeOurs(Family family);
std::unique_ptr<Decoder> MakeZxing(Family family);
std::unique_ptr<Decoder> MakeZbar(Family family);

}  // namespace corpus
