/*
 * Checks a reversible, keyed text scrambler and the password store that still accepts its output
 * beside PBKDF2 hashes. Scrambled text is hex: two digits for the seed, then two for each byte,
 * and each result feeds the next, so fixed vectors pin the format while round trips cover the
 * seeds. The scrambler tests share one key and end with input that must be refused. The store
 * tests then check the layout of a new hash, one known derivation, and what verify answers for
 * empty, hashed, scrambled and damaged stored values.
 */
#include "login/password_store.h"
#include "login/scramble.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <set>

using Scramble::ScrambleText;
using Scramble::UnscrambleText;

namespace {

const QByteArray kKey("qe#&905tgk");

// One known result, read in both directions. The vectors fit this chain: add the previous result
// (the seed at first) to the byte, take it mod 255, then XOR with the next key byte. For "admin"
// at seed FF, 0x61 + 0xFF leaves 0x61, XOR 0x71 gives 10; then 0x64 + 0x10 = 0x74, XOR 0x65 gives
// 11.
struct Vector {
    QByteArray text;
    int seed;
    const char *scrambled;
};

QByteArray gbk(const char *utf8)
{
    return Gbk::encode(QString::fromUtf8(utf8));
}

}  // namespace

TEST(Scramble, KnownVectorsBothWays)
{
    const Vector cases[] = {
        {"a", 0x00, "0010"},
        {"123456", 0x00, "00401769BBC930"},
        {"123456", 0x5A, "5AFA4858AAE62D"},
        {"admin", 0xFF, "FF10115DE076"},
        {gbk("管理员"), 0x3C, "3C8404E7F3F193"},
        {gbk("张三"), 0x10, "10943F2B0F"},
        {QByteArray("\x01"), 0xFF, "FF70"},
        {"abcdefghijklmnopqrst", 0x07, "07191EA221BF1648C449D835C41159F152F61DF707"},
    };
    // The twenty-letter case outruns the ten-byte key, so it also pins the wrap: the eleventh byte
    // is XORed with the first key byte again.
    for (const Vector &v : cases) {
        SCOPED_TRACE(v.scrambled);
        EXPECT_EQ(ScrambleText(v.text, kKey, static_cast<std::uint8_t>(v.seed)), QByteArray(v.scrambled));
        const auto back = UnscrambleText(v.scrambled, kKey);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v.text);
    }
}

TEST(Scramble, EmptyTextBothWays)
{
    // Empty text gives an empty result, not a lone seed pair, whether the seed is given or drawn.
    EXPECT_TRUE(ScrambleText({}, kKey, 0x42).isEmpty());
    EXPECT_TRUE(ScrambleText({}, kKey).isEmpty());
    const auto back = UnscrambleText({}, kKey);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isEmpty());
}

TEST(Scramble, EveryByteAndSeedRoundTrips)
{
    for (int seed = 0; seed < 256; ++seed) {
        // Bytes 0 and 255 stay out of the loop because they are equal mod 255 and so scramble to
        // the same digits; one of them cannot come back as itself.
        for (int b = 1; b <= 254; ++b) {
            const QByteArray text(1, static_cast<char>(b));
            const QByteArray s = ScrambleText(text, kKey, static_cast<std::uint8_t>(seed));
            ASSERT_EQ(s.size(), 4);
            const auto back = UnscrambleText(s, kKey);
            ASSERT_TRUE(back.has_value());
            ASSERT_EQ(*back, text) << "seed " << seed << " byte " << b;
        }
    }
}

TEST(Scramble, Byte255AfterPairOf255ComesBackAsZero)
{
    // Seed 255 followed by byte 255: (255 + 255) mod 255 = 0, which cannot be told from byte 0.
    const QByteArray s = ScrambleText(QByteArray(1, '\xFF'), kKey, 0xFF);
    const auto back = UnscrambleText(s, kKey);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, QByteArray(1, '\0'));
}

TEST(Scramble, EmptyKeyUsesOnlyTheFallbacksFirstLetter)
{
    // The text must be longer than one letter to tell the keys apart: the first byte uses just the
    // first key letter, so a one-letter text would scramble alike under the whole fallback and
    // under its first letter.
    const QByteArray text("abcdefghij");
    const QByteArray first(1, Scramble::FallbackKey[0]);
    // A one-letter key advances to its only letter every time, just as an empty key does.
    EXPECT_EQ(ScrambleText(text, {}, 0x33), ScrambleText(text, first, 0x33));
    EXPECT_NE(ScrambleText(text, {}, 0x33), ScrambleText(text, QByteArray(Scramble::FallbackKey), 0x33));
    const auto back = UnscrambleText(ScrambleText(text, {}, 0x33), {});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, text);
}

TEST(Scramble, RandomSeedsDifferAndBothUnscramble)
{
    const QByteArray pw("secret-1");
    std::set<QByteArray> seen;
    for (int k = 0; k < 8; ++k) {
        const QByteArray s = ScrambleText(pw, kKey);
        // Two seed digits plus two per byte: 2 + 2 * 8 = 18 here.
        ASSERT_EQ(s.size(), 2 + 2 * pw.size());
        const auto back = UnscrambleText(s, kKey);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, pw);
        seen.insert(s);
    }
    // Eight draws from 256 seeds all alike is a broken generator, not chance worth allowing for.
    EXPECT_GT(seen.size(), 1u);
}

TEST(Scramble, MalformedAndOddInput)
{
    // "0" is too short for a seed. "00" is a seed with no text, and since empty text scrambles to
    // nothing, it is refused too. The rest have a non-hex character in the seed, the first pair or
    // a later pair, and one bad pair spoils the whole text.
    const char *invalid[] = {"0", "00", "0G10", "00 1", "G010", "0010ZZ10"};
    for (const char *s : invalid) EXPECT_FALSE(UnscrambleText(s, kKey).has_value()) << s;

    // A lone digit counts as a byte when it comes right after the seed: "001" gives 0x01 XOR 0x71
    // = 0x70, 'p'. After a full pair it is dropped, so "00106" is just "a". Lower-case hex is read
    // as well.
    struct {
        const char *in;
        const char *out;
    } const odd[] = {{"001", "p"}, {"00106", "a"}, {"a576bf0e5186", "admin"}};
    for (const auto &c : odd) {
        const auto back = UnscrambleText(c.in, kKey);
        ASSERT_TRUE(back.has_value()) << c.in;
        EXPECT_EQ(*back, QByteArray(c.out)) << c.in;
    }
}

TEST(PasswordStore, HashFormAndVerify)
{
    const PasswordStore store(QString::fromLatin1(kKey), 1000);
    const QString pw = QStringLiteral("S3cret 密码");
    const QString h = store.hash(pw);
    const QStringList parts = h.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1], QStringLiteral("1000"));
    // Sixteen salt bytes and thirty-two digest bytes, in hex. With the default 600000 iterations
    // the whole is 13 + 1 + 6 + 1 + 32 + 1 + 64 = 118 characters, which still fits the 128.
    EXPECT_EQ(parts[2].size(), 32);
    EXPECT_EQ(parts[3].size(), 64);
    EXPECT_LE(h.size(), 128);  // the width of Operator.OperatorPassword
    EXPECT_FALSE(h.contains(pw));
    EXPECT_TRUE(PasswordStore::isHash(h));

    EXPECT_TRUE(store.verify(h, pw));
    EXPECT_FALSE(store.verify(h, QStringLiteral("S3cret 密")));
    EXPECT_FALSE(store.verify(h, {}));
    // Same password, fresh salt.
    EXPECT_NE(store.hash(pw), h);
    EXPECT_EQ(PasswordStore().iterations(), 600000);
    // EncryptPassword must return the hash form with this store's iteration count, not a scramble.
    EXPECT_EQ(store.EncryptPassword(pw).left(19), QStringLiteral("pbkdf2-sha256$1000$"));
}

// Passing the salt in makes the result repeatable; its four bytes appear in hex as 73616c74.
TEST(PasswordStore, KnownDerivation)
{
    // PBKDF2-HMAC-SHA256("password", "salt", 1) — the published test vector.
    EXPECT_EQ(PasswordStore::hashWithSalt(QStringLiteral("password"), QByteArray("salt"), 1),
              QStringLiteral("pbkdf2-sha256$1$73616c74$"
                             "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
}

// verify has to tell the form from the stored value itself. The damaged hashes are cut from a real
// one with section, which counts parts from 0: 0 is the label, 1 the iterations, 2 the salt, 3 the
// digest.
TEST(PasswordStore, VerifyAcrossStoredForms)
{
    const PasswordStore store(QString::fromLatin1(kKey), 10);
    const QString hashedEmpty = store.hash({});
    const QString outsideGbk = QStringLiteral("pw-\U0001F600");
    const QString hashedOutside = store.hash(outsideGbk);
    struct Case {
        const char *name;
        QString stored;
        QString typed;
        bool match;
    } const cases[] = {
        {"empty stored, empty typed", {}, {}, true},
        {"empty stored, typed", {}, QStringLiteral("x"), false},
        {"hash of empty, empty typed", hashedEmpty, {}, true},
        {"hash of empty, typed", hashedEmpty, QStringLiteral("x"), false},
        {"outside GBK hashed", hashedOutside, outsideGbk, true},
        {"scrambled", QStringLiteral("5AFA4858AAE62D"), QStringLiteral("123456"), true},
        {"scrambled lower case", QStringLiteral("a576bf0e5186"), QStringLiteral("admin"), true},
        {"scrambled, case differs", QStringLiteral("FF10115DE076"), QStringLiteral("ADMIN"), false},
        {"scrambled, wrong", QStringLiteral("5AFA4858AAE62D"), QStringLiteral("123457"), false},
        {"scrambled GBK", QStringLiteral("3C8404E7F3F193"), QStringLiteral("管理员"), true},
        {"scrambled, typed outside GBK", QStringLiteral("003F"), QStringLiteral("\U0001F600"), false},
        {"malformed scramble", QStringLiteral("0G10"), QStringLiteral("a"), false},
        {"two digits only", QStringLiteral("00"), {}, false},
        {"non-ASCII stored", QStringLiteral("00密"), QStringLiteral("a"), false},
        {"hash, bad iterations",
         QStringLiteral("pbkdf2-sha256$0$") + hashedEmpty.section(QLatin1Char('$'), 2),
         {},
         false},
        {"hash, huge iterations",
         QStringLiteral("pbkdf2-sha256$999999999$") + hashedEmpty.section(QLatin1Char('$'), 2),
         {},
         false},
        {"hash, short salt",
         QStringLiteral("pbkdf2-sha256$10$00$") + hashedEmpty.section(QLatin1Char('$'), 3),
         {},
         false},
        {"hash, missing part", hashedEmpty.section(QLatin1Char('$'), 0, 2), {}, false},
        {"hash, not hex", hashedEmpty.left(hashedEmpty.size() - 1) + QLatin1Char('z'), {}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(store.verify(c.stored, c.typed), c.match) << c.name;
}

TEST(PasswordStore, ScrambleKeyComesFromTheSetting)
{
    // A wrong key raises no error, it just yields other text: the first result 0x16, XOR 0x71,
    // minus seed 9 is 0x5E instead of 'p' (0x70), so the comparison fails.
    const QString stored = QString::fromLatin1(ScrambleText("pw", "other-key", 9));
    EXPECT_TRUE(PasswordStore(QStringLiteral("other-key"), 10).verify(stored, QStringLiteral("pw")));
    EXPECT_FALSE(PasswordStore(QString::fromLatin1(kKey), 10).verify(stored, QStringLiteral("pw")));
}
