// A frame file holding a QR and a DataMatrix symbol, through the replay build of the library: both
// texts reach the host, the QR text first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pyxora.h"
#include "reader/synth/synth_image.h"

namespace {

template <typename T>
T Symbol(void* lib, const char* name) {
  void* p = dlsym(lib, name);
  EXPECT_NE(p, nullptr) << name;
  return reinterpret_cast<T>(p);
}

TEST(QrPipeline, QrAndDataMatrixInOneFrameArriveQrFirst) {
  const synth::Modules qr = synth::ZintDump("-b QRCODE -d 'QR beside DataMatrix'");
  const synth::Modules datamatrix = synth::ZintDump("-b DATAMATRIX -d 'DataMatrix beside QR'");
  ASSERT_GT(qr.cols, 0);
  ASSERT_GT(datamatrix.cols, 0);
  synth::Gray frame(640, 320, 235);
  synth::Placement left, right;
  left.module = 5;
  left.cx = 160;
  left.angle_deg = -6;
  right.module = 6;
  right.cx = 470;
  synth::Draw(frame, qr, left);
  synth::Draw(frame, datamatrix, right);
  const std::string path = testing::TempDir() + "qr_and_datamatrix.pgm";
  ASSERT_TRUE(synth::WritePgm(path, frame));

  setenv("PYXORA_REPLAY", path.c_str(), 1);
  void* lib = dlopen(PYXORA_REPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get_app_handle = Symbol<decltype(&GetAppHandle)>(lib, "GetAppHandle");
  auto start = Symbol<decltype(&StartDevice)>(lib, "StartDevice");
  auto release = Symbol<decltype(&ReleaseDevice)>(lib, "ReleaseDevice");
  auto set_qr = Symbol<decltype(&setQRable)>(lib, "setQRable");
  auto set_dm = Symbol<decltype(&setDMable)>(lib, "setDMable");
  auto get_message = Symbol<decltype(&PyxGetMessage)>(lib, "PyxGetMessage");
  auto free_text = Symbol<decltype(&PyxFreeText)>(lib, "PyxFreeText");
  ASSERT_FALSE(testing::Test::HasFailure());

  get_app_handle(7);
  set_qr(1);
  set_dm(1);
  ASSERT_EQ(start(), 1);
  std::vector<std::string> texts;
  for (int i = 0; i < 10 && texts.size() < 2; ++i) {
    PyxMsg msg{};
    if (get_message(7, &msg, 30000) != 1) break;
    if (msg.message != 0x7Bu || msg.wParam == 0) continue;
    texts.emplace_back(reinterpret_cast<const char*>(msg.wParam), size_t(msg.lParam));
    free_text(reinterpret_cast<void*>(msg.wParam));
  }
  release();
  dlclose(lib);
  unsetenv("PYXORA_REPLAY");
  EXPECT_EQ(texts, (std::vector<std::string>{"QR beside DataMatrix", "DataMatrix beside QR"}));
}

}  // namespace
