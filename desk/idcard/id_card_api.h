#pragma once
// The reader through its vendor library, loaded at run time. The library is named by the deployment
// setting IdCardLibrary: a bare name is looked up as "<program folder>/lib<name>.so", then through the
// dynamic loader's own search (never the working directory); a name with a folder in it is used as given.
// The library stays loaded for the rest of the run: a card read may still be using it elsewhere.

#include "idcard/card_reader.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace idcard {

class IdCardApi : public CardReader {
public:
    // library: the setting's value (empty: the default "SynIDCardAPI"); programDir: where a bare name
    // is looked for first (empty: the running program's folder).
    explicit IdCardApi(QString library, QString programDir = QString());

    bool load() override;
    int find() override;
    CardRead read(int port, ReadKind kind) override;

    bool isLoaded() const { return m_state == State::Loaded; }
    // The files load() tries, in order ("lib<name>.so" alone leaves the search to the dynamic loader).
    static QStringList candidates(const QString &library, const QString &programDir);

private:
    struct Exports {
        int32_t (*findUsbReader)() = nullptr;
        int32_t (*openPort)(int32_t) = nullptr;
        int32_t (*setMaxRfByte)(int32_t, int32_t, int32_t) = nullptr;
        int32_t (*startFindIdCard)(int32_t, unsigned char *, int32_t) = nullptr;
        int32_t (*selectIdCard)(int32_t, unsigned char *, int32_t) = nullptr;
        int32_t (*setNationType)(int32_t) = nullptr;
        int32_t (*readFpMsg)(int32_t, int32_t, unsigned char *, unsigned char *) = nullptr;
        int32_t (*readMsg)(int32_t, int32_t, unsigned char *) = nullptr;
        int32_t (*closePort)(int32_t) = nullptr;
    };
    bool resolveAll(QLibrary &lib);

    enum class State { NotTried, Loaded, Failed };
    QString m_library;
    QString m_programDir;
    State m_state = State::NotTried;
    QLibrary m_lib;
    Exports m_fn;
};

}  // namespace idcard
