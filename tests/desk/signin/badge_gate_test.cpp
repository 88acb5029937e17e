// The code desk's own badge gate: with PrintCard on, every sign-in opens the badge dialog (driven here
// as the operator would) and the dialog decides. SQLite, and PostgreSQL when TALLYO_TEST_PG is set.

#include "desk_fixture.h"

#include "desk/printing/print_card_fixture.h"

#include "app/app_context.h"
#include "records/entity_operator.h"
#include "signin/qr_code_sign_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>

using namespace signintest;

namespace {

// Runs the code desk against a seeded two-guest meeting while a 5 ms timer plays the operator. A
// test queues one action for each badge dialog it expects, then submits a code. The dialog runs
// inside that submit call, where the timer finds it and hands it the next action, so actions must
// be queued beforehand and results can be checked as soon as submit returns.
class BadgeGateDesk : public DeskTestBase {
protected:
    void SetUp() override
    {
        DeskTestBase::SetUp();
        // A skip or fatal failure in the base only ends the base's own SetUp, so without this
        // return the lines below would run on with an unopened database.
        if (setUpStopped()) return;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
        ctx.settings.PrintCard = true;
        printing::writeMissingTemplates(dir.path());

        seedTwoGuests();

        printers = std::make_unique<printcardtest::FakePrinters>(QDir(dir.path()).filePath(QStringLiteral("out")));
        printers->names = {QStringLiteral("Badge")};
        printers->defaultName = QStringLiteral("Badge");

        SignDeskPorts ports = fakePorts();
        ports.badgeDialog.printers = printers.get();
        ports.badgeDialog.preview = [](QPrinter &, const std::function<void(QPrinter *)> &, QWidget *) {};
        desk = std::make_unique<TfrmQrCodeSign>(ctx, ports);

        // Works each badge dialog the desk opens with the next action.
        auto *poll = new QTimer(desk.get());
        QObject::connect(poll, &QTimer::timeout, [this] {
            auto *d = desk->findChild<TfrmPrintCard *>();
            // The timer keeps firing while a dialog is up; remembering the handled one makes each
            // dialog use up a single action.
            if (!d || !d->isVisible() || d == handled) return;
            handled = d;
            seen << d->ui().name->text();
            if (actions.empty()) {
                ADD_FAILURE() << "a badge dialog opened that the test did not expect";
                // Closes the unexpected dialog so that the submit waiting on it can return and the
                // test fails instead of hanging.
                d->reject();
                return;
            }
            // Taken off the queue before it runs, so the front is already the next dialog's action
            // whatever this one sets off.
            auto act = std::move(actions.front());
            actions.pop_front();
            act(*d);
        });
        poll->start(5);
    }

    void TearDown() override { EXPECT_TRUE(actions.empty()) << "a badge dialog the test expected did not open"; }

    void submit(const QString &code)
    {
        desk->ui().edtCode->setText(code);
        desk->submitCode();
    }

    // Declared before desk, so it is destroyed after it: the desk's ports hold a raw pointer to
    // these printers.
    std::unique_ptr<printcardtest::FakePrinters> printers;
    std::unique_ptr<TfrmQrCodeSign> desk;
    std::deque<std::function<void(TfrmPrintCard &)>> actions;
    // A QPointer clears itself when the dialog is deleted, so a later dialog at the same address
    // is not mistaken for one already handled.
    QPointer<TfrmPrintCard> handled;
    QStringList seen;  // the names the dialogs showed
};

TEST_P(BadgeGateDesk, PrintSignsInAndCloseDeclines)
{
    desk->ui().btnStart->click();
    EXPECT_TRUE(msgs.empty()) << "no notice at the start: " << msgs.texts().join(u'|').toStdString();

    actions.push_back([](TfrmPrintCard &d) { d.ui().btnPrint->click(); });
    submit(QStringLiteral("P001"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("张三")});
    EXPECT_EQ(desk->lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
    EXPECT_EQ(printers->pdfCount(), 1);
    EXPECT_EQ(desk->ui().lblStatus->text(), QStringLiteral("签到成功！"));

    actions.push_back([](TfrmPrintCard &d) { d.ui().btnClose->click(); });
    submit(QStringLiteral("P002"));
    EXPECT_EQ(desk->lastOutcome().kind, SignOutcome::Kind::BadgeDeclined);
    EXPECT_TRUE(desk->ui().lblStatus->text().isEmpty())
        << "the last sign-in's success stays beside the declined person";
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 0);
    // Still the one PDF from P001; declining P002 printed nothing.
    EXPECT_EQ(printers->pdfCount(), 1);
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();
    for (const QString &t : msgs.texts()) EXPECT_FALSE(t.contains(QStringLiteral("尚未安装")));
}

// A code that comes while the dialog is open waits and runs after it, with its own dialog.
TEST_P(BadgeGateDesk, CodeTypedWhileDialogOpenRunsAfterIt)
{
    desk->ui().btnStart->click();
    // P002 is submitted from inside P001's dialog, so the engine only queues it. Closing the
    // dialog declines P001, then P002's own dialog takes the second action, all before the outer
    // submit returns.
    actions.push_back([&](TfrmPrintCard &d) {
        submit(QStringLiteral("P002"));
        EXPECT_EQ(desk->engine().queuedCount(), 1);
        EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 0);
        d.ui().btnClose->click();
    });
    actions.push_back([](TfrmPrintCard &d) { d.ui().btnSign->click(); });
    submit(QStringLiteral("P001"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 0);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 1);
    EXPECT_EQ(desk->lastOutcome().kind, SignOutcome::Kind::Signed);
    // btnSign signs P002 in without printing, and P001 was declined, so no PDF is made.
    EXPECT_EQ(printers->pdfCount(), 0);
}

SIGNIN_BACKENDS(BadgeGateDesk);

}  // namespace
