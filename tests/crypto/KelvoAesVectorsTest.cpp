// Known containers made independently: each row gives the pass phrase, the text, the salt and
// vector that were drawn, and the Base64 text form that resulted.
#include "crypto/KelvoAES.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// One row of the vectors file, with the salt and the vector already decoded from hex; Encoded is
// the exact text form that the container built from these values must match.
struct TTokenVector {
    QString Password;
    QString Text;
    QByteArray Salt;
    QByteArray Vector;
    QString Encoded;
};

// Reads the file named by ZUMO_TOKEN_VECTORS and returns an empty list if it cannot be opened,
// which the row-count check in SetUp then reports. Empty lines, lines starting with '#', and lines
// that do not split into exactly five tab-separated fields are skipped, so a trailing newline adds
// no row.
std::vector<TTokenVector> LoadVectors() {
    std::vector<TTokenVector> rows;
    QFile file(QStringLiteral(ZUMO_TOKEN_VECTORS));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 5)
            continue;
        rows.push_back({fields[0], fields[1], QByteArray::fromHex(fields[2].toLatin1()),
                        QByteArray::fromHex(fields[3].toLatin1()), fields[4]});
    }
    return rows;
}

// Serves the recorded salt, then the recorded vector, as the random bytes.
TKelvoRandomSource Replay(const TTokenVector& ARow) {
    // The queue is held through a shared pointer, so every copy of the returned callable takes
    // bytes from the same queue.
    auto pending =
        std::make_shared<std::deque<QByteArray>>(std::deque<QByteArray>{ARow.Salt, ARow.Vector});
    return [pending](unsigned char* ABuffer, int ACount) {
        // A request whose length differs from the next recorded piece fails instead of being
        // served, so an encoder that asks for the salt and the vector in another order or size
        // gets false and the test fails.
        if (pending->empty() || pending->front().size() != ACount)
            return false;
        std::copy_n(pending->front().constData(), ACount, ABuffer);
        pending->pop_front();
        return true;
    };
}

class TokenVectors : public ::testing::Test {
protected:
    void SetUp() override {
        Rows = LoadVectors();
        // Exactly seven rows are expected; a missing file yields zero rows and stops every test
        // here.
        ASSERT_EQ(Rows.size(), 7u) << "token-vectors.tsv not found or changed";
    }
    std::vector<TTokenVector> Rows;
};

TEST_F(TokenVectors, DecodeGivesTheText) {
    for (const TTokenVector& row : Rows) {
        SCOPED_TRACE(row.Encoded.toStdString());
        EXPECT_EQ(TKelvoAES(row.Password).DecodeString(row.Encoded), row.Text);
    }
}

TEST_F(TokenVectors, EncodeWithRecordedSaltAndVectorGivesTheTextForm) {
    for (const TTokenVector& row : Rows) {
        SCOPED_TRACE(row.Text.toStdString());
        TKelvoAES aes(row.Password);
        // With the recorded salt and vector replayed, encoding is deterministic and must reproduce
        // the recorded text byte for byte.
        aes.SetRandomSource(Replay(row));
        EXPECT_EQ(aes.EncodeString(row.Text), row.Encoded);
    }
}

TEST_F(TokenVectors, AnotherPassPhraseGivesEmptyText) {
    for (const TTokenVector& row : Rows) {
        SCOPED_TRACE(row.Encoded.toStdString());
        // Appending one character changes the pass phrase; decoding must then give an empty
        // QString rather than altered text.
        EXPECT_EQ(TKelvoAES(row.Password + QLatin1Char('x')).DecodeString(row.Encoded), QString());
    }
}

} // namespace
