#include "idcard/api_id_card_source.h"
#include "idcard/card_record.h"
#include "idcard/id_card_api.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using idcard::ApiIdCardSource;
using idcard::CardRead;
using idcard::IdCardApi;
using idcard::ReadKind;

namespace {

const QString kStandin = QStringLiteral(TALLYO_STANDIN_LIB);
const QString kPartial = QStringLiteral(TALLYO_STANDIN_PARTIAL_LIB);

// The stand-in's control functions, reached on the same file the binding loads.
struct Standin {
    // Loading a file that is already loaded yields the same library instance, so what is set here
    // is what the binding meets. Those globals also outlive a single test while the library stays
    // loaded, hence the reset() at the end.
    explicit Standin(const QString &path) : lib(path)
    {
        EXPECT_TRUE(lib.load()) << qPrintable(lib.errorString());
        reset = reinterpret_cast<void (*)()>(lib.resolve("Standin_Reset"));
        setPort = reinterpret_cast<void (*)(int32_t)>(lib.resolve("Standin_SetPort"));
        setOpenResult = reinterpret_cast<void (*)(int32_t)>(lib.resolve("Standin_SetOpenResult"));
        setReadResult = reinterpret_cast<void (*)(int32_t)>(lib.resolve("Standin_SetReadResult"));
        setRecord = reinterpret_cast<void (*)(const unsigned char *, int32_t)>(lib.resolve("Standin_SetRecord"));
        callLog = reinterpret_cast<const char *(*)()>(lib.resolve("Standin_CallLog"));
        EXPECT_TRUE(reset && setPort && setOpenResult && setReadResult && setRecord && callLog);
        reset();
    }
    // The library returns a pointer to its own log buffer; the conversion copies it, so later
    // calls do not change the returned string.
    QString log() const { return QString::fromUtf8(callLog()); }
    void setCard(const QByteArray &name, const QByteArray &number, const QByteArray &photo = {})
    {
        // The lengths are not checked: each value must fit its array, 32 bytes for the name, 38
        // for the number and 255 for the photo path. The zeroed record supplies the terminators.
        idcard::IdCardRecord r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.name, name.constData(), static_cast<size_t>(name.size()));
        std::memcpy(r.IDcardno, number.constData(), static_cast<size_t>(number.size()));
        std::memcpy(r.PhotoFileName, photo.constData(), static_cast<size_t>(photo.size()));
        setRecord(reinterpret_cast<const unsigned char *>(&r), sizeof r);
    }

    QLibrary lib;
    void (*reset)() = nullptr;
    void (*setPort)(int32_t) = nullptr;
    void (*setOpenResult)(int32_t) = nullptr;
    void (*setReadResult)(int32_t) = nullptr;
    void (*setRecord)(const unsigned char *, int32_t) = nullptr;
    const char *(*callLog)() = nullptr;
};

const QByteArray kZhangSanGbk = QByteArray::fromHex("D5C5C8FD");

}  // namespace

TEST(IdCardApi, ReadsRunTheReadersSequenceForBothKinds)
{
    Standin standin(kStandin);
    IdCardApi api(kStandin);
    ASSERT_TRUE(api.load());
    struct Case {
        ReadKind kind;
        const char *log;
    };
    const Case cases[] = {
        {ReadKind::WithPhoto,
         "Find;Open(1003);SetMaxRFByte(1003,80,0);StartFind(1003);Select(1003);SetNationType(1);ReadFPMsg(1003,0);"
         "Close(1003)"},
        {ReadKind::Basic, "Find;Open(1003);SetMaxRFByte(1003,80,0);StartFind(1003);Select(1003);ReadMsg(1003,0);"
                          "Close(1003)"},
    };
    for (const Case &c : cases) {
        // Has to come before setCard, because a reset clears the stored record as well as the log.
        standin.reset();
        standin.setCard(kZhangSanGbk, "11010119900101002X", "/tmp/photo.bmp");
        const int port = api.find();
        EXPECT_EQ(port, 1003);
        const CardRead read = api.read(port, c.kind);
        // Comparing the whole log catches a missing, additional or reordered call, not just a
        // wrong result.
        EXPECT_EQ(standin.log(), QString::fromLatin1(c.log));
        ASSERT_EQ(read.status, CardRead::Status::Ok);
        EXPECT_EQ(read.data.name, QStringLiteral("张三"));
        EXPECT_EQ(read.data.idCardNo, QStringLiteral("11010119900101002X"));
        EXPECT_EQ(read.data.photoFileName, QStringLiteral("/tmp/photo.bmp"));
    }
}

TEST(IdCardApi, FailuresStillCloseThePort)
{
    Standin standin(kStandin);
    IdCardApi api(kStandin);
    ASSERT_TRUE(api.load());

    // Any result other than 0 counts as a failed open here; the loop further down uses a positive
    // one.
    standin.setOpenResult(-2);
    EXPECT_EQ(api.read(1003, ReadKind::WithPhoto).status, CardRead::Status::OpenFailed);
    EXPECT_EQ(standin.log(), QStringLiteral("Open(1003);Close(1003)"));

    standin.reset();
    standin.setReadResult(1);
    standin.setCard(kZhangSanGbk, "110101199001010011");
    const CardRead failed = api.read(1003, ReadKind::Basic);
    EXPECT_EQ(failed.status, CardRead::Status::ReadFailed);
    EXPECT_TRUE(failed.data.name.isEmpty());
    EXPECT_TRUE(standin.log().endsWith(QStringLiteral("ReadMsg(1003,0);Close(1003)"))) << qPrintable(standin.log());

    // The desk polls with the port it found, 0 and negative ones included.
    for (const int port : {0, -5}) {
        standin.reset();
        standin.setOpenResult(1);
        EXPECT_EQ(api.read(port, ReadKind::WithPhoto).status, CardRead::Status::OpenFailed);
        // Both ports log as 0: a negative port such as -5 is turned into 0 before it is passed on,
        // to the open and the close alike.
        EXPECT_EQ(standin.log(), QStringLiteral("Open(0);Close(0)")) << port;
    }
}

TEST(IdCardApi, LibrariesThatAreNotTheReadersAreNotLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Carries the default library name inside the folder that is passed below as the program
    // folder, yet holds plain text.
    const QString text = dir.filePath(QStringLiteral("libSynIDCardAPI.so"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library\n");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.so")));

    Standin partial(kPartial);
    const QString libraries[] = {kPartial, dir.filePath(QStringLiteral("missing.so")), text,
                                 dir.filePath(QStringLiteral("folder.so")), dir.path()};
    // In order: a library lacking an export, a path with no file, a text file, a folder named like
    // a library, and a plain folder.
    for (const QString &library : libraries) {
        IdCardApi api(library, dir.path());
        EXPECT_FALSE(api.load()) << qPrintable(library);
        // A repeated load() must give the same refusal, and find() and read() must then answer
        // without a library behind them.
        EXPECT_FALSE(api.load()) << "asked again";
        EXPECT_EQ(api.find(), 0);
        EXPECT_EQ(api.read(1003, ReadKind::WithPhoto).status, CardRead::Status::OpenFailed);
    }
    // The library missing one export had none of its functions called.
    EXPECT_EQ(partial.log(), QString());
}

TEST(IdCardApi, BareNamesAreLookedUpInTheProgramFolderNotTheWorkingDirectory)
{
    // An empty name stands for the default library, tried in the program folder first and then by
    // its bare file name.
    EXPECT_EQ(IdCardApi::candidates(QString(), QStringLiteral("/opt/tallyo")),
              QStringList({QStringLiteral("/opt/tallyo/libSynIDCardAPI.so"), QStringLiteral("libSynIDCardAPI.so")}));
    // The name is trimmed and completed: " Reader " becomes libReader.so.
    EXPECT_EQ(IdCardApi::candidates(QStringLiteral(" Reader "), QStringLiteral("/opt/tallyo")),
              QStringList({QStringLiteral("/opt/tallyo/libReader.so"), QStringLiteral("libReader.so")}));
    // An absolute path is the only candidate, with no fallback to other places.
    EXPECT_EQ(IdCardApi::candidates(QStringLiteral("/usr/lib/vendor.so"), QStringLiteral("/opt/tallyo")),
              QStringList({QStringLiteral("/usr/lib/vendor.so")}));

    QTemporaryDir program;
    QTemporaryDir work;
    QTemporaryDir empty;
    ASSERT_TRUE(program.isValid() && work.isValid() && empty.isValid());
    ASSERT_TRUE(QFile::copy(kStandin, program.filePath(QStringLiteral("libTallyoStandinA.so"))));
    ASSERT_TRUE(QFile::copy(kStandin, work.filePath(QStringLiteral("libTallyoStandinB.so"))));

    IdCardApi inProgram(QStringLiteral("TallyoStandinA"), program.path());
    EXPECT_TRUE(inProgram.load());
    // The copy is a library of its own with its own globals, so 1003 is simply its initial port;
    // no reset is needed.
    EXPECT_EQ(inProgram.find(), 1003);

    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // The copy lies only in the working directory and the program folder is empty, so a successful
    // load would mean the working directory had been searched.
    IdCardApi inWorkDir(QStringLiteral("TallyoStandinB"), empty.path());
    const bool loaded = inWorkDir.load();
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    QDir::setCurrent(before);
    EXPECT_FALSE(loaded);
}

TEST(ApiIdCardSource, FindsTheReaderThenReadsWithTheKindAsked)
{
    Standin standin(kStandin);
    // The source owns the binding, and the test never calls load() itself.
    ApiIdCardSource source(std::make_unique<IdCardApi>(kStandin));

    standin.setCard(kZhangSanGbk, "11010119900101002X", "/tmp/photo.bmp");
    const IdCardRead photo = source.read(true);
    ASSERT_EQ(photo.status, IdCardRead::Status::Ok);
    EXPECT_EQ(photo.name, QStringLiteral("张三"));
    EXPECT_EQ(photo.number, QStringLiteral("11010119900101002X"));
    EXPECT_EQ(photo.photoPath, QStringLiteral("/tmp/photo.bmp"));
    EXPECT_TRUE(standin.log().contains(QStringLiteral("ReadFPMsg(1003,0)")));

    // Clears the first read's log, which would otherwise make the check for an absent ReadFPMsg
    // fail.
    standin.reset();
    standin.setCard(kZhangSanGbk, "11010119900101002X");
    EXPECT_EQ(source.read(false).status, IdCardRead::Status::Ok);
    EXPECT_TRUE(standin.log().contains(QStringLiteral("ReadMsg(1003,0)")));
    EXPECT_FALSE(standin.log().contains(QStringLiteral("ReadFPMsg")));

    standin.reset();
    standin.setOpenResult(3);
    EXPECT_EQ(source.read(true).status, IdCardRead::Status::OpenFailed);
    standin.reset();
    standin.setReadResult(3);
    EXPECT_EQ(source.read(true).status, IdCardRead::Status::ReadFailed);

    // No reader: nothing after the search.
    standin.reset();
    standin.setPort(0);
    EXPECT_EQ(source.read(true).status, IdCardRead::Status::NoReader);
    EXPECT_EQ(standin.log(), QStringLiteral("Find"));

    ApiIdCardSource notLoaded(std::make_unique<IdCardApi>(kPartial));
    // A library that does not load is reported like a missing reader, matching find() giving 0 in
    // that state.
    EXPECT_EQ(notLoaded.read(true).status, IdCardRead::Status::NoReader);
}

TEST(ApiIdCardSource, StandinTakesTheCardFromTheNamedFileOnce)
{
    Standin standin(kStandin);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString card = dir.filePath(QStringLiteral("card.txt"));
    {
        QFile f(card);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("李四\t11010119900101002X\t/tmp/李四.bmp\n").toUtf8());
    }
    qputenv("TALLYO_STANDIN_CARD", card.toLocal8Bit());
    ApiIdCardSource source(std::make_unique<IdCardApi>(kStandin));
    const IdCardRead first = source.read(true);
    const IdCardRead second = source.read(true);
    const QString log = standin.log();
    // Done before the assertions, since a failing ASSERT leaves the test and the variable would
    // still affect later ones.
    qunsetenv("TALLYO_STANDIN_CARD");

    ASSERT_EQ(first.status, IdCardRead::Status::Ok);
    EXPECT_EQ(first.name, QStringLiteral("李四"));
    EXPECT_EQ(first.number, QStringLiteral("11010119900101002X"));
    EXPECT_EQ(first.photoPath, QStringLiteral("/tmp/李四.bmp"));
    EXPECT_TRUE(log.startsWith(QStringLiteral("Find;Open(1001);"))) << qPrintable(log);
    EXPECT_FALSE(QFile::exists(card));
    EXPECT_TRUE(QFile::exists(card + QStringLiteral(".read")));
    // The card was taken away: the next read finds none.
    EXPECT_EQ(second.status, IdCardRead::Status::ReadFailed);
}
