/*
 * Keeps the registered screens in two hash tables keyed by the command's integer value, one for
 * docked creators and one for modal runners. Registering a command in one table removes it from
 * the other, so a command sits in at most one of them and kind() has a single answer. Opening a
 * screen is a lookup followed by a call of the stored function with the caller's context; the
 * lookups leave both tables unchanged.
 */
#include "app/screen_factory.h"

QString commandName(Command c)
{
    switch (c) {
    case Command::PersonCategories:
        return QStringLiteral("PersonCategories");
    case Command::PersonList:
        return QStringLiteral("PersonList");
    case Command::Meetings:
        return QStringLiteral("Meetings");
    case Command::SignInCode:
        return QStringLiteral("SignInCode");
    case Command::SignInIdCard:
        return QStringLiteral("SignInIdCard");
    case Command::Lottery:
        return QStringLiteral("Lottery");
    case Command::SmsMass:
        return QStringLiteral("SmsMass");
    case Command::SmsLog:
        return QStringLiteral("SmsLog");
    case Command::SignReport:
        return QStringLiteral("SignReport");
    case Command::SysSet:
        return QStringLiteral("SysSet");
    case Command::LotterySet:
        return QStringLiteral("LotterySet");
    case Command::ChangePassword:
        return QStringLiteral("ChangePassword");
    case Command::Departments:
        return QStringLiteral("Departments");
    case Command::Roles:
        return QStringLiteral("Roles");
    case Command::Operators:
        return QStringLiteral("Operators");
    case Command::DatabaseSet:
        return QStringLiteral("DatabaseSet");
    case Command::DomainSet:
        return QStringLiteral("DomainSet");
    case Command::About:
        return QStringLiteral("About");
    case Command::Welcome:
        return QStringLiteral("Welcome");
    case Command::ConnectionSetup:
        return QStringLiteral("ConnectionSetup");
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer: 99
    // gives "Command99". With no default label in the switch, a compiler can warn when a new
    // enumerator lacks a name.
    return QStringLiteral("Command%1").arg(static_cast<int>(c));
}

void ScreenFactory::registerDocked(Command c, DockedCreator creator)
{
    modal_.remove(static_cast<int>(c));
    docked_.insert(static_cast<int>(c), std::move(creator));
}

void ScreenFactory::registerModal(Command c, ModalRunner runner)
{
    docked_.remove(static_cast<int>(c));
    modal_.insert(static_cast<int>(c), std::move(runner));
}

void ScreenFactory::unregister(Command c)
{
    docked_.remove(static_cast<int>(c));
    modal_.remove(static_cast<int>(c));
}

ScreenFactory::Kind ScreenFactory::kind(Command c) const
{
    if (docked_.contains(static_cast<int>(c))) {
        return Kind::Docked;
    }
    if (modal_.contains(static_cast<int>(c))) {
        return Kind::Modal;
    }
    return Kind::None;
}

QWidget *ScreenFactory::createDocked(Command c, AppContext &ctx) const
{
    const auto it = docked_.constFind(static_cast<int>(c));
    // An empty std::function can be registered, and calling it would throw, so it counts as no
    // creator here, although kind() still answers Docked for it.
    if (it == docked_.constEnd() || !*it) {
        return nullptr;
    }
    return (*it)(ctx);
}

std::optional<bool> ScreenFactory::runModal(Command c, AppContext &ctx, QWidget *parent) const
{
    const auto it = modal_.constFind(static_cast<int>(c));
    // nullopt keeps "no dialog ran" apart from false, which is a flag returned by a runner.
    if (it == modal_.constEnd() || !*it) {
        return std::nullopt;
    }
    return (*it)(ctx, parent);
}
