#pragma once
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryFile>
#include <optional>

// A PDF's text by pdftotext (`-layout`, or `-raw` for reading order), or
// nothing when pdftotext is not installed.
inline std::optional<QString> pdfText(const QByteArray& pdf, const char* mode = "-layout")
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QTemporaryFile file;
    if (!file.open())
        return std::nullopt;
    file.write(pdf);
    file.flush();
    QProcess p;
    p.start(tool, {QString::fromLatin1(mode), file.fileName(), QStringLiteral("-")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
