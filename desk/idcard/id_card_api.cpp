#include "idcard/id_card_api.h"

#include "idcard/card_record.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <vector>

namespace idcard {

namespace {

const char kDefaultLibrary[] = "SynIDCardAPI";

template<typename Fn>
bool resolveInto(QLibrary &lib, const char *name, Fn &fn)
{
    fn = reinterpret_cast<Fn>(lib.resolve(name));
    return fn != nullptr;
}

}  // namespace

IdCardApi::IdCardApi(QString library, QString programDir)
    : m_library(std::move(library)), m_programDir(std::move(programDir))
{}

QStringList IdCardApi::candidates(const QString &library, const QString &programDir)
{
    const QString name = library.trimmed().isEmpty() ? QString::fromLatin1(kDefaultLibrary) : library.trimmed();
    if (name.contains(QLatin1Char('/'))) return {name};
    const QString file = QStringLiteral("lib%1.so").arg(name);
    // The folder first, then a bare file name: with no folder in it the dynamic loader searches its
    // own places (never the working directory, which could hold anybody's file).
    return {QDir(programDir).filePath(file), file};
}

bool IdCardApi::load()
{
    if (m_state != State::NotTried) return m_state == State::Loaded;
    m_state = State::Failed;
    const QString dir = m_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_programDir;
    for (const QString &file : candidates(m_library, dir)) {
        // A folder or anything that is not a regular file is not a library, whatever its name.
        if (file.contains(QLatin1Char('/')) && !QFileInfo(file).isFile()) continue;
        m_lib.setFileName(file);
        if (!m_lib.load()) continue;
        if (resolveAll(m_lib)) {
            m_state = State::Loaded;
            return true;
        }
        // A library without every export is not the reader's: none of its functions is ever called.
        m_fn = Exports();
    }
    return false;
}

bool IdCardApi::resolveAll(QLibrary &lib)
{
    Exports fn;
    const bool all =
        resolveInto(lib, "Syn_FindUSBReader", fn.findUsbReader) && resolveInto(lib, "Syn_OpenPort", fn.openPort) &&
        resolveInto(lib, "Syn_SetMaxRFByte", fn.setMaxRfByte) &&
        resolveInto(lib, "Syn_StartFindIDCard", fn.startFindIdCard) &&
        resolveInto(lib, "Syn_SelectIDCard", fn.selectIdCard) &&
        resolveInto(lib, "Syn_SetNationType", fn.setNationType) && resolveInto(lib, "Syn_ReadFPMsg", fn.readFpMsg) &&
        resolveInto(lib, "Syn_ReadMsg", fn.readMsg) && resolveInto(lib, "Syn_ClosePort", fn.closePort);
    if (all) m_fn = fn;
    return all;
}

int IdCardApi::find()
{
    if (!isLoaded()) return 0;
    return m_fn.findUsbReader();
}

CardRead IdCardApi::read(int port, ReadKind kind)
{
    CardRead result;
    if (!isLoaded()) {
        result.status = CardRead::Status::OpenFailed;
        return result;
    }
    const int32_t p = port < 0 ? 0 : port;
    if (m_fn.openPort(p) != 0) {
        m_fn.closePort(p);
        result.status = CardRead::Status::OpenFailed;
        return result;
    }
    // Zeroed buffers with room to spare: the library's own idea of their sizes is not ours to check.
    std::vector<unsigned char> startBuf(8, 0);
    std::vector<unsigned char> selectBuf(16, 0);
    std::vector<unsigned char> record(1024, 0);
    std::vector<unsigned char> fingerprint(1024, 0);
    m_fn.setMaxRfByte(p, 80, 0);
    m_fn.startFindIdCard(p, startBuf.data(), 0);
    m_fn.selectIdCard(p, selectBuf.data(), 0);
    int32_t rc = 0;
    if (kind == ReadKind::WithPhoto) {
        m_fn.setNationType(1);
        rc = m_fn.readFpMsg(p, 0, record.data(), fingerprint.data());
    } else {
        rc = m_fn.readMsg(p, 0, record.data());
    }
    m_fn.closePort(p);
    if (rc != 0) {
        result.status = CardRead::Status::ReadFailed;
        return result;
    }
    result.status = CardRead::Status::Ok;
    result.data = parseCardRecord(
        QByteArray(reinterpret_cast<const char *>(record.data()), static_cast<qsizetype>(sizeof(IdCardRecord))));
    return result;
}

}  // namespace idcard
