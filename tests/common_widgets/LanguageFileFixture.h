#pragma once
// A private language file for a test: written into a temporary folder and made the default one
// for as long as the fixture lives.
#include "common/widgets/LanguageFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class LanguageFileTest : public ::testing::Test {
protected:
    LanguageFileTest() { SetDefaultLanguageFileName(Path()); }
    ~LanguageFileTest() override { SetDefaultLanguageFileName(QString()); }

    QString Path() const { return FDir.filePath(QStringLiteral("zumoviewer.lng")); }

    // Writes the file's text as UTF-8, as a translator's editor does.
    void WriteLanguageFile(const char* AText) { WriteFile(Path(), AText); }

    static void WriteFile(const QString& APath, const char* AText) {
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(AText);
    }

private:
    QTemporaryDir FDir;
};
