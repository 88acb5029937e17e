// Filling the badge: the table of the bar-code choice, the QR image, the background and templates that
// lack an object, read off the display list; the ID-card desk's rule; the paper size; the ticket as
// stored; hostile values as plain text.

#include "printing/badge_filler.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace printing;

namespace {

// Makes an image of one colour. The tests tell images apart by size and by being null or not, so
// the pixels need no detail.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Finds the first entry of that name, ignoring case, or returns null, which the tests read as "not
// shown". The pointer points into the given list and is good for as long as that list lives
// unchanged.
const DisplayItem *item(const QList<DisplayItem> &items, const char *name)
{
    for (const auto &it : items)
        if (it.name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) return &it;
    return nullptr;
}

// Takes the template by value and returns the reduced copy, so the caller's own stays whole. A
// name that is not there changes nothing.
ReportTemplate without(ReportTemplate t, const char *name)
{
    t.objects.removeIf(
        [&](const ReportObject &o) { return o.name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0; });
    return t;
}

// Stands in for the program folder from which BadgeFiller takes "card.jpg". The folder is deleted
// with the object, so it has to outlive the fill.
struct Folder {
    QTemporaryDir dir;
    Folder(bool withCard = true)
    {
        if (withCard) solid(34, 40, QColor(250, 240, 200)).save(dir.filePath(QStringLiteral("card.jpg")));
    }
    QString path() const { return dir.path(); }
};

// The remark is left unset, and without a QR the qr image stays null, which is how the filler sees
// that there is none.
BadgeValues person(bool withQr)
{
    BadgeValues v;
    v.name = QStringLiteral("张伟");
    v.company = QStringLiteral("示例科技有限公司");
    v.job = QStringLiteral("会务负责人");
    v.empNo = QStringLiteral("20240001");
    v.photo = solid(48, 64, Qt::gray);
    if (withQr) v.qr = solid(30, 30, Qt::black);
    return v;
}

}  // namespace

TEST(BadgeFill, BarcodeChoiceQrAndBackgroundTable)
{
    Folder folder;
    struct Case {
        const char *why;
        int qrOrBarCode;
        bool withQr;
        bool printImg;
        const char *missing;  // an object the template lacks, or nullptr
        // Expected: picture2 shown (and with an image), BarCode1 shown, picture3 with the card image.
        bool picture2Shown;
        bool picture2Image;
        bool barcodeShown;
        bool background;
    };
    // Choice 0 means the QR and any other number the bar code, as the row with 7 shows. With
    // choice 0 and no QR, picture2 stays on the list with a null image; the badge does not fall
    // back to the bar code.
    const Case cases[] = {
        {"QR chosen, QR present", 0, true, false, nullptr, true, true, false, false},
        {"QR chosen, no QR: picture2 empty, still no bar code", 0, false, false, nullptr, true, false, false, false},
        {"bar code chosen: picture2 hidden though a QR exists", 1, true, false, nullptr, false, false, true, false},
        {"bar code chosen, no QR", 1, false, false, nullptr, false, false, true, false},
        {"any other choice is the bar code", 7, true, true, nullptr, false, false, true, true},
        {"background on", 0, true, true, nullptr, true, true, false, true},
        {"background on, template without picture3", 0, true, true, "picture3", true, true, false, false},
        {"QR chosen, template without BarCode1", 0, true, true, "BarCode1", true, true, false, true},
        {"bar code chosen, template without picture2", 1, true, false, "picture2", false, false, true, false},
    };
    for (const Case &c : cases) {
        // Filling changes the renderer's objects, including which of them show, so each case
        // starts from a new template and renderer.
        ReportTemplate t = defaultTemplate(TemplateKind::Badge);
        if (c.missing) t = without(t, c.missing);
        ReportRenderer r(t);
        BadgeOptions o;
        o.qrOrBarCode = c.qrOrBarCode;
        o.printImg = c.printImg;
        BadgeFiller(folder.path()).fillBadge(r, person(c.withQr), o);
        const auto items = r.displayList();

        const DisplayItem *qr = item(items, "picture2");
        // Hidden objects are left off the display list, so a hidden picture2 and a template
        // without one both give null here.
        EXPECT_EQ(qr != nullptr, c.picture2Shown) << c.why;
        if (qr) {
            EXPECT_EQ(!qr->image.isNull(), c.picture2Image) << c.why;
            // Without smoothing, the edges between the dark and light modules stay sharp when the
            // QR is scaled, which a scanner relies on.
            EXPECT_FALSE(qr->smooth) << c.why;
        }
        const DisplayItem *bar = item(items, "BarCode1");
        EXPECT_EQ(bar != nullptr, c.barcodeShown) << c.why;
        if (bar) {
            EXPECT_EQ(bar->text, QStringLiteral("20240001")) << c.why;
        }
        const DisplayItem *card = item(items, "picture3");
        // A missing picture3 and one with a null image both count as no background, so this check
        // does not tell them apart.
        EXPECT_EQ(card && !card->image.isNull(), c.background) << c.why;
        // The photo and the texts are filled in every case.
        const DisplayItem *photo = item(items, "picture1");
        ASSERT_NE(photo, nullptr) << c.why;
        // The size equals that of the photo in person(), so the image reached the list unscaled.
        EXPECT_EQ(photo->image.size(), QSize(48, 64)) << c.why;
        EXPECT_EQ(item(items, "MemoName")->text, QStringLiteral("张伟")) << c.why;
    }
}

TEST(BadgeFill, IdCardDeskRuleMissingCardAndPaperSize)
{
    Folder folder;
    // The ID-card desk: picture2 takes the QR and BarCode1 stays as the template has it, whatever the choice.
    for (int choice : {0, 1}) {
        ReportRenderer r(defaultTemplate(TemplateKind::Badge));
        BadgeOptions o;
        o.qrOrBarCode = choice;
        // With the choice not honoured, 0 and 1 must give the same badge: the QR in picture2 and
        // the bar code beside it. In the table above, choice 0 hid the bar code.
        o.honourBarcodeChoice = false;
        BadgeFiller(folder.path()).fillBadge(r, person(true), o);
        const auto items = r.displayList();
        ASSERT_NE(item(items, "picture2"), nullptr) << choice;
        EXPECT_FALSE(item(items, "picture2")->image.isNull()) << choice;
        EXPECT_NE(item(items, "BarCode1"), nullptr) << choice;
    }
    {
        ReportTemplate t = defaultTemplate(TemplateKind::Badge);
        // Changed before the renderer is built, so the renderer starts with a hidden bar code that
        // the filler must not show again.
        t.find(QStringLiteral("BarCode1"))->visible = false;
        ReportRenderer r(t);
        BadgeOptions o;
        o.honourBarcodeChoice = false;
        BadgeFiller(folder.path()).fillBadge(r, person(true), o);
        EXPECT_EQ(item(r.displayList(), "BarCode1"), nullptr) << "a hidden bar code stays hidden";
    }

    // No "card.jpg", or one that is no picture: the background stays empty and the rest prints.
    Folder bare(false);
    QFile junk(bare.dir.filePath(QStringLiteral("card.jpg")));
    // The order matters: the first round needs the folder without the file, and the file written
    // in the second round stays there.
    for (bool planted : {false, true}) {
        if (planted) {
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not a jpeg");
            junk.close();
        }
        ReportRenderer r(defaultTemplate(TemplateKind::Badge));
        BadgeOptions o;
        o.printImg = true;
        BadgeFiller(bare.path()).fillBadge(r, person(true), o);
        const auto items = r.displayList();
        // picture3 is still listed, so a bad card picture empties the object and does not remove
        // it.
        ASSERT_NE(item(items, "picture3"), nullptr);
        EXPECT_TRUE(item(items, "picture3")->image.isNull()) << planted;
        EXPECT_FALSE(item(items, "picture1")->image.isNull()) << planted;
    }

    // Paper size: in range it replaces Page1's size; outside 1-1000 mm the template's own stays.
    struct Paper {
        int w, h;
        double expectW, expectH;
    };
    // One bad side rejects both: 0 x 54 gives the template's 85 x 100, not 85 x 54. The ends 1 and
    // 1000 are accepted.
    const Paper papers[] = {
        {85, 54, 85, 54}, {0, 54, 85, 100}, {85, 1001, 85, 100}, {-5, -5, 85, 100}, {1, 1000, 1, 1000}};
    for (const Paper &p : papers) {
        ReportRenderer r(defaultTemplate(TemplateKind::Badge));
        BadgeOptions o;
        o.paperWidth = p.w;
        o.paperHeight = p.h;
        BadgeFiller(folder.path()).fillBadge(r, person(true), o);
        EXPECT_EQ(r.report().page.width, p.expectW) << p.w << "x" << p.h;
        EXPECT_EQ(r.report().page.height, p.expectH) << p.w << "x" << p.h;
    }
}

TEST(BadgeFill, ValuesArePlainTextAndTheTicketIsAsStored)
{
    Folder folder;
    ReportTemplate t = defaultTemplate(TemplateKind::Badge);
    // Copying an existing object gives the new one a usable place and size, so only its kind, name
    // and content need setting.
    ReportObject seat = t.objects.last();
    seat.kind = ObjectKind::Text;
    seat.name = QStringLiteral("Seat");
    seat.content = QStringLiteral("座位 [Seat]");
    t.objects << seat;
    ReportRenderer r(t);
    BadgeValues v = person(true);
    // The value itself holds a placeholder. It must come out as typed, which it does when inserted
    // values are not searched for placeholders again.
    v.name = QStringLiteral("[EmpNo] <b>x</b> \"q\" 'q'");
    v.company = QString::fromLatin1("A\0B\x1b[31mC\nD", 13);
    v.remark.clear();
    BadgeFiller(folder.path()).fillBadge(r, v, BadgeOptions{});
    const auto items = r.displayList();
    EXPECT_EQ(item(items, "MemoName")->text, QStringLiteral("[EmpNo] <b>x</b> \"q\" 'q'"));
    EXPECT_EQ(item(items, "MemoCompany")->text, QStringLiteral("AB[31mC D"));
    EXPECT_EQ(item(items, "MemoRemark")->text, QString());
    // An empty remark blanks its own field and leaves the caption, which is a separate object.
    EXPECT_EQ(item(items, "CaptionRemark")->text, QStringLiteral("备注："));
    // No value belongs to [Seat], so the placeholder is printed as written and not replaced by
    // nothing.
    EXPECT_EQ(item(items, "Seat")->text, QStringLiteral("座位 [Seat]"));

    // The ticket: values only; its page and objects stay as stored.
    const ReportTemplate ticket = defaultTemplate(TemplateKind::Ticket);
    ReportRenderer tr(ticket);
    BadgeFiller(folder.path()).fillTicket(tr, person(true));
    EXPECT_EQ(tr.report().page.width, 58);
    EXPECT_EQ(tr.report().page.height, 60);
    const auto titems = tr.displayList();
    // Equal counts mean that no ticket object was hidden, in contrast to the badge with its choice
    // between QR and bar code.
    EXPECT_EQ(titems.size(), ticket.objects.size());
    EXPECT_EQ(item(titems, "MemoName")->text, QStringLiteral("张伟"));
    EXPECT_EQ(item(titems, "BarCode1")->text, QStringLiteral("20240001"));
}
