/*
 * Parses the runner's options, puts each frame through three decoders and tallies how their
 * readings compare with the accepted texts. The constructor fixes the decoder order, with ours at
 * index 0; the tallies of each set and the camera times use the same index, so that order must not
 * change alone. BeginSet opens a set and Add counts into the newest one, so a set's frames must be
 * added before the next set begins. Judge turns one decoder's outcome into a verdict and a
 * separate wrong flag, and the print methods and OursWrong read what has been gathered so far.
 */
#include "runner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace corpus {

std::optional<Options> ParseOptions(int argc, char** argv, const char* usage)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // parse it as an option. An option in last place has no value and fails.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--corpus")
            ok = value(&o.corpus);
        else if (a == "--extra")
            ok = value(&o.extra);
        else if (a == "--interpretations")
            ok = value(&o.interpretations);
        else if (a == "--fail-on-wrong")
            o.fail_on_wrong = true;
        else if (a == "--synthetic")
            o.synthetic_only = true;
        else if (a == "--no-synthetic")
            o.no_synthetic = true;
        else if (a == "--quick")
            o.quick = true;
        else if (a == "--list")
            o.list = true;
        else if (a == "--no-budget")
            o.no_budget = true;
        else if (a == "--texts")
            ok = value(&o.texts);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "%s", usage);
            return std::nullopt;
        }
    }
    return o;
}

Verdict Judge(const Outcome& outcome, const std::vector<std::string>& accepted, bool* wrong)
{
    // The verdict and `wrong` are independent: with "inner" accepted, the readings "inner" and
    // "junk" give Read and also set `wrong`. With no accepted text at all, any reading gives Other
    // and sets `wrong`.
    bool any_read = false;
    *wrong = false;
    auto is_accepted = [&](const std::string& t) {
        return std::find(accepted.begin(), accepted.end(), t) != accepted.end();
    };
    for (const Reading& r : outcome.readings) {
        if (is_accepted(r.text) || std::any_of(r.alternatives.begin(), r.alternatives.end(), is_accepted))
            any_read = true;
        else
            *wrong = true;
    }
    if (any_read) return Verdict::Read;
    return outcome.readings.empty() ? Verdict::Nothing : Verdict::Other;
}

Runner::Runner(Family family, const Options& options) : family_(family), options_(options)
{
    decoders_.push_back(MakeOurs(family));
    decoders_.push_back(MakeZxing(family));
    decoders_.push_back(MakeZbar(family));
    // One pair of Times per decoder: index 0 for frames without a symbol, 1 for frames with one.
    camera_.resize(decoders_.size());
    // Both families of a run write into one file, opened by the first runner of the process.
    static std::FILE* texts = options_.texts.empty() ? nullptr : std::fopen(options_.texts.c_str(), "w");
    texts_ = texts;
}

Runner::~Runner()
{
    // Flushed but not closed: the handle is shared through the static in the constructor, and a
    // later runner would otherwise write to a closed file.
    if (texts_ != nullptr) std::fflush(texts_);
}

void Runner::BeginSet(const std::string& name)
{
    SetTallies s;
    s.name = name;
    s.by_decoder.resize(decoders_.size());
    sets_.push_back(std::move(s));
}

void Runner::Add(const Case& c)
{
    // Frames added before any BeginSet are counted in a set named "-".
    if (sets_.empty()) BeginSet("-");
    SetTallies& set = sets_.back();
    std::string line;
    bool show = false;
    for (size_t d = 0; d < decoders_.size(); ++d) {
        Decoder& dec = *decoders_[d];
        Tally& t = set.by_decoder[d];
        ++t.images;
        const Outcome out = dec.Decode(c.frame);
        bool wrong = false;
        Verdict v = Judge(out, c.accepted, &wrong);
        // Overrides the judged verdict, so such a frame adds to `interpretation` alone, whatever
        // was read.
        if (c.interpretation) {
            v = Verdict::Interpretation;
            wrong = false;
        }
        double ms = out.ms;
        // The second decode supplies the time. Its verdict is dropped, so a miss here changes
        // nothing, but an unaccepted reading still marks the frame wrong, once at most even if
        // both decodes were wrong.
        if (c.timing) {
            const Outcome timed = dec.Decode(*c.timing);
            ms = timed.ms;
            bool timed_wrong = false;
            Judge(timed, c.accepted, &timed_wrong);
            if (timed_wrong && !c.interpretation) wrong = true;
        }
        // A decoder that is not present still gets its image and verdict counts, but no times that
        // would distort the medians.
        if (dec.Present()) {
            t.times.Add(ms);
            const Frame& timed_frame = c.timing ? *c.timing : c.frame;
            // Sheets of several symbols are left out: the buckets are "no symbol" and "one symbol".
            if (timed_frame.width == 640 && timed_frame.height == 480 && c.accepted.size() <= 1)
                camera_[d][c.accepted.empty() ? 0 : 1].Add(ms);
        }
        if (wrong) ++t.wrong;
        // Keyed by set and label: a repeated label in one set overwrites the earlier verdict.
        if (d == 0) ours_[set.name + "/" + c.label] = v;
        if (d == 0 && texts_ != nullptr) {
            std::fprintf(texts_, "%s/%s %d", set.name.c_str(), c.label.c_str(), out.code);
            for (const Reading& r : out.readings) std::fprintf(texts_, " [%s]", Printable(r.text, 4096).c_str());
            std::fprintf(texts_, "\n");
        }
        switch (v) {
        case Verdict::Read:
            ++t.read;
            break;
        case Verdict::Other:
            ++t.other;
            break;
        case Verdict::Nothing:
            ++t.nothing;
            break;
        case Verdict::Interpretation:
            ++t.interpretation;
            break;
        }
        if (options_.list) {
            // Indexed by the enum's value, so the order must follow Verdict.
            static const char* const kWords[] = {"read", "other", "nothing", "interp"};
            line += "  " + dec.Name() + ":" + kWords[static_cast<int>(v)];
            if (d == 0 && dec.Present()) {
                if (out.code != 0) line += "(" + std::to_string(out.code) + ")";
                line += " " + Fixed(ms, 1) + "ms";
            }
            if (v == Verdict::Other || wrong) {
                for (const Reading& r : out.readings) line += " [" + Printable(r.text) + "]";
            }
            // One decoder that missed or misread is enough to print the line, which by then holds
            // the results of all decoders. Interpretation is not Read either, so those frames are
            // listed too.
            if (v != Verdict::Read || wrong) show = true;
        }
    }
    if (show) {
        std::string want = c.accepted.empty() ? "(no symbol)" : Printable(c.accepted.front());
        std::printf("%s/%s%s   want [%s]\n", set.name.c_str(), c.label.c_str(), line.c_str(), want.c_str());
    }
}

int Runner::OursWrong() const
{
    int n = 0;
    for (const auto& s : sets_) n += s.by_decoder[0].wrong;
    return n;
}

void Runner::PrintCameraTimes() const
{
    std::printf("per 640x480 frame, ms (median / p95 / max over n frames):\n");
    for (size_t d = 0; d < decoders_.size(); ++d) {
        if (!decoders_[d]->Present()) continue;
        std::string line = "  " + decoders_[d]->Name() + ":";
        // The value is both the bucket index and the choice of label.
        for (int with : {1, 0}) {
            const Times& t = camera_[d][size_t(with)];
            line += with ? "  one symbol " : "  none ";
            line += Fixed(t.Median(), 2) + " / " + Fixed(t.P95(), 2) + " / " + Fixed(t.Max(), 2) + " (n " +
                    std::to_string(t.ms.size()) + ")";
        }
        std::printf("%s\n", line.c_str());
    }
}

std::string Printable(const std::string& text, size_t max)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The limit is tested only before a new character, so a sequence or an escape already
        // begun is finished: at 39 bytes of 40, a 0x1D still adds its four. A text that ends
        // exactly at the limit gets no dots.
        if (out.size() >= max && (c & 0xC0) != 0x80) return out + "...";  // never inside a UTF-8 sequence
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void PrintTarget(bool met, const std::string& what)
{
    std::printf("  %-4s %s\n", met ? "met" : "MISS", what.c_str());
}

}  // namespace corpus
