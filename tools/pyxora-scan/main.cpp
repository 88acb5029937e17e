// pyxora-scan [--qr] [--hx] [--linear] [--dm] [--budget] FILE...
// Prints one line FILE<TAB>TEXT per decoded text. Exit 0, or 2 when a file cannot be read or the
// command line is wrong. The decoders' time budgets, made for live frames, are off unless --budget
// is given: a file gives the same texts however busy the machine is.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "decoders/standard.h"
#include "scan.h"

namespace {

// Takes the stream so that requested help goes to stdout with exit 0, while a wrong command line
// prints the same text on stderr with exit 2.
void Usage(FILE* out)
{
    std::fputs("usage: pyxora-scan [--qr] [--hx] [--linear] [--dm] [--budget] FILE...\n"
               "Decodes each image file (PGM, PPM or PNG) and prints FILE<TAB>TEXT for every decoded text.\n"
               "Without a flag every decoder runs; flags name the decoders to run.\n"
               "--budget keeps the decoders' per-frame time budgets of a live camera (off by default).\n",
               out);
}

}  // namespace

int Scan(int argc, char** argv)
{
    using namespace pyxora::scan;
    // Starts with all four off, against Selection's own defaults, so that the first flag narrows
    // the run to what is named.
    Selection chosen{false, false, false, false};
    bool any_flag = false;
    bool budget = false;
    std::vector<std::string> files;
    // Cleared by "--", after which a name such as "-x.pgm" is taken as a file.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            Usage(stdout);
            return 0;
        } else if (options && arg == "--qr") {
            chosen.qr = any_flag = true;
        } else if (options && arg == "--hx") {
            chosen.hanxin = any_flag = true;
        } else if (options && arg == "--linear") {
            chosen.linear = any_flag = true;
        } else if (options && arg == "--dm") {
            chosen.datamatrix = any_flag = true;
        } else if (options && arg == "--budget") {
            // Leaves any_flag alone, so "--budget" by itself still runs all the decoders.
            budget = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // The size test lets a lone "-" pass as an ordinary file name.
            std::fprintf(stderr, "pyxora-scan: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        Usage(stderr);
        return 2;
    }
    const Selection selection = any_flag ? chosen : Selection{};
    const pyxora::DecoderSet set = ScanDecoders();
    // Must come before the first ScanImage call, as the setting applies to the decoders as a whole
    // and not to one image.
    pyxora::SetDecodeBudgets(budget);

    int status = 0;
    for (const auto& file : files) {
        LumaImage image;
        std::string error;
        if (!LoadLuma(file, image, error)) {
            std::fprintf(stderr, "pyxora-scan: cannot read %s: %s\n", file.c_str(), error.c_str());
            // Remembered until the end: later files are still scanned, and a success among them
            // does not reset the status.
            status = 2;
            continue;
        }
        for (const auto& text : ScanImage(set, selection, image)) {
            const std::string line = file + "\t" + EscapeText(text.data(), text.size()) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        // Flushed per file, so a reader on a pipe gets the lines of one file before the next one
        // is decoded.
        std::fflush(stdout);
    }
    return status;
}

int main(int argc, char** argv)
{
    // Turns exceptions such as a failed allocation into a message and exit 2 instead of a call to
    // std::terminate.
    try {
        return Scan(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pyxora-scan: %s\n", e.what());
        return 2;
    }
}
