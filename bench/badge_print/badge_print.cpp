// badge_print: the default badge template read from its file, filled with a 480 x 640 photo and the QR
// image of a person number, and drawn to a PDF on a printer at its high resolution, as one print of
// the sign-in road. Target: median at most 25 ms.

#include "printing/badge_filler.h"
#include "printing/printer_page.h"
#include "printing/report_renderer.h"
#include "printing/report_template.h"
#include "qr/qr_painter.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace printing;

namespace {

// A photo-like picture: a gradient with some shapes, decoded from JPEG as the desk has photos.
QImage photo()
{
    QImage img(480, 640, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 480, 640);
    g.setColorAt(0, QColor(200, 170, 150));
    g.setColorAt(1, QColor(60, 80, 120));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(230, 200, 180));
    p.drawEllipse(QPoint(240, 260), 130, 170);
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 90);
    return QImage::fromData(jpeg, "JPEG");
}

void BM_BadgeToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    writeMissingTemplates(dir.path());
    const QString templatePath = dir.filePath(QString::fromLatin1(BadgeTemplateFile));
    const QString pdf = dir.filePath(QStringLiteral("badge.pdf"));
    BadgeValues values;
    values.name = QStringLiteral("张伟");
    values.company = QStringLiteral("示例科技有限公司");
    values.job = QStringLiteral("会务负责人");
    values.remark = QStringLiteral("嘉宾");
    values.empNo = QStringLiteral("20240001");
    values.photo = photo();
    values.qr = QrPainter::render(values.empNo);
    BadgeOptions options;
    options.paperWidth = 85;
    options.paperHeight = 100;
    const BadgeFiller filler(dir.path());

    for (auto _ : state) {
        std::optional<ReportTemplate> t = readTemplate(templatePath);
        if (!t) {
            state.SkipWithError("the default template does not read");
            return;
        }
        ReportRenderer r(std::move(*t));
        filler.fillBadge(r, values, options);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        setPrinterPage(printer, r.report().page.width, r.report().page.height);
        const bool ok = r.paint(printer);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_BadgeToPdf)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
