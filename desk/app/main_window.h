#pragma once
// The desk's main window: toolbar and menus that open every screen (each gated by its rights
// position), the client panel holding the docked screens, the status bar with its clock, the close
// confirmation and the connection-lost handling. Docking a screen never resizes the window: a screen
// larger than the client area scrolls inside it.

#include "app/screen_factory.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class AppContext;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Rights position of each toolbar command; 0: none.
    struct ToolEntry {
        const char *caption;
        int rightPos;
    };
    static const ToolEntry kToolEntries[11];
    // The role whose operators see the administration entries.
    static constexpr const char *AdminRoleId = "00";

    static QString lostText();  // connection-lost message
    static QString domainMissingText();

    // The window's widgets and the actions of its toolbar and menus, made once by buildUi().
    struct Ui {
        QToolBar *toolBar = nullptr;            // "tlb1": one button per entry of kToolEntries
        QHash<QString, QAction *> toolActions;  // the toolbar buttons by caption
        QHash<QString, QAction *> menuActions;  // the menu entries by caption
        QList<QAction *> adminActions;          // the entries only the administration role may use
        QStackedWidget *dockPanel = nullptr;    // "pnl1": holds the docked screens, the current one on top
        QLabel *panels[4] = {};                 // status bar: developer, operator, organisation, clock
    };

    explicit TfrmMain(AppContext &ctx, QWidget *parent = nullptr);
    ~TfrmMain() override;

    AppContext &context() const { return ctx_; }
    const Ui &ui() const { return ui_; }

    // After a successful login: caption, panels 0 and 1, the administration entries by role.
    void applyOperator();
    // Reads the organisation record into the context; false when there is none.
    bool readDomain();
    // Panel 2 from the organisation record.
    void showDomain();

    // Runs a toolbar command by its caption (rights check, then the screen).
    void runTool(const QString &caption);
    // Opens the screen of a command: docked or modal as registered. Returns the modal result flag
    // (false for docked screens and unregistered commands).
    bool open(Command c);
    // Docks a new instance of the command's screen, freeing the previous one.
    QWidget *dock(Command c);
    // The docked instance of a command, or null.
    QWidget *docked(Command c) const;
    // Docks a new start page (also what a click on the status bar does).
    void stat1Click();
    // Destroys every docked screen at once.
    void destroyDocked();

    // Opens the help document "vtqd.html" from the program folder through the URL opener; a missing
    // file or a refused opening gives a message.
    void openHelp();
    // How a URL is opened (QDesktopServices by default).
    void setUrlOpener(std::function<bool(const QUrl &)> f) { urlOpener_ = std::move(f); }

    // Around a restore of the database (the backup dialog's hooks).
    // beforeRestore waits while a docked screen is in the middle of a sign-in, as closing does; refuses
    // with a message while an SMS mass send runs (the sending goes on); then destroys the docked screens.
    // False: no restore now.
    bool beforeRestore();
    // afterRestore reopens the connection, forgets the cached columns, re-reads and shows the
    // organisation, reads the operator again, applies it and docks a new start page. When the operator
    // is not in the restored data, it says so and ends the program with exit code 0: the name and rights
    // shown would come from a row that no longer exists. False when the program is ending.
    bool afterRestore();
    static QString massSendRunningText();
    static QString operatorGoneText();

    // True once the connection was lost (the program is quitting).
    bool connectionLost() const { return lost_; }
    // Stops the clock, mutes the connection-lost handling, frees the docked screens, closes the
    // connection and frees the operator and organisation records.
    void shutDown();

    // Updates the clock panel now.
    void tick();

protected:
    // After the confirmation, every docked screen is asked to close first. A screen that is in the
    // middle of its work (a sign-in waiting on a box or the SMS gateway) refuses; the window then stays
    // and closes by itself, without asking again, as soon as no screen refuses.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void buildToolbar();
    void buildMenus();
    void buildStatusBar();
    void openSignIn();
    void openAdmin(Command c);
    void openDomainSet();
    void showDenied();
    bool isAdmin() const;
    QString rights() const;
    void onDisconnected();
    bool dockedScreensMayClose();
    bool massSendRunning() const;
    bool reopenConnection();

    AppContext &ctx_;
    Ui ui_;
    QTimer clock_;
    QHash<int, QPointer<QWidget>> docked_;
    std::function<bool(const QUrl &)> urlOpener_;
    QMetaObject::Connection lostConn_;
    bool lost_ = false;
    bool closeConfirmed_ = false;
};

namespace MainWindow {
// The main window of the run, or null.
TfrmMain *instance();
}  // namespace MainWindow
