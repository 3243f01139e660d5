/*
 * Reads the formula corpus into two lists by walking its lines and switching the target list at
 * each section header.
 */
#pragma once

#include <QFile>
#include <QStringList>

// The formulas of tests/fixtures/math/corpus.txt: those the typesetter must set and those
// it must refuse.
struct MathCorpus {
    QStringList inside;
    QStringList outside;

    static MathCorpus load()
    {
        using namespace Qt::StringLiterals;
        MathCorpus corpus;
        QFile file(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/math/corpus.txt"_s);
        if (!file.open(QIODevice::ReadOnly))
            return corpus;
        // Null until the first header, so formulas before it are dropped. Formula lines are stored
        // untrimmed, and a hash starts a comment only in the first column.
        QStringList* section = nullptr;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (line.trimmed().isEmpty() || line.startsWith(u'#'))
                continue;
            if (line == u"[inside]"_s)
                section = &corpus.inside;
            else if (line == u"[outside]"_s)
                section = &corpus.outside;
            else if (section)
                section->append(line);
        }
        return corpus;
    }
};
