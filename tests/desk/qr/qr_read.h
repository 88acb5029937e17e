#pragma once
// Reads a QR symbol back with zxing-cpp: the symbol's raw bytes, or a null array when none is found.

#include <QByteArray>
#include <QImage>

#include <ZXing/ReadBarcode.h>

namespace qrtest {

inline QByteArray readQr(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result r =
        ZXing::ReadBarcode(ZXing::ImageView(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum,
                                            static_cast<int>(img.bytesPerLine())),
                           hints);
    if (!r.isValid()) return {};
    const ZXing::ByteArray &bytes = r.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline QByteArray readQrJpeg(const QByteArray &jpeg)
{
    return readQr(QImage::fromData(jpeg, "JPG"));
}

}  // namespace qrtest
