// What the composer does on every keystroke and the tool cards on every draw, at the
// sizes the application allows: "@" matching over a file list of 20,000 paths, and
// 8000-character cuts of a multi-megabyte non-ASCII output.
#include "features/chat/TerminalOutput.h"
#include "features/chat/ToolCardModel.h"
#include "features/suggestions/Suggestions.h"
#include "shared/text/Text.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Paths shaped like a large web repository's: packages, nested source folders, tests,
// assets and the usual top-level files.
QStringList repositoryPaths(int count)
{
    const QStringList tops{u"src"_s, u"packages/core/src"_s, u"packages/ui/src"_s, u"apps/web/src"_s,
                           u"tests"_s, u"docs"_s, u"scripts"_s, u"assets/images"_s, u"lib"_s, u"config"_s};
    const QStringList folders{u"components"_s, u"hooks"_s, u"utils"_s, u"services/api"_s, u"models"_s,
                              u"views/settings"_s, u"store"_s, u"i18n/locales"_s, u"styles"_s, u"workers"_s};
    const QStringList stems{u"Button"_s, u"index"_s, u"useSession"_s, u"format"_s, u"client"_s, u"UserCard"_s,
                            u"reducer"_s, u"strings"_s, u"theme"_s, u"parser"_s, u"Modal"_s, u"router"_s};
    const QStringList extensions{u"ts"_s, u"tsx"_s, u"js"_s, u"css"_s, u"json"_s, u"md"_s, u"png"_s, u"test.ts"_s};
    QRandomGenerator random(2024);
    QStringList paths{u"README.md"_s, u"package.json"_s, u"tsconfig.json"_s, u".gitignore"_s};
    while (paths.size() < count) {
        paths.append(tops[random.bounded(int(tops.size()))] + u'/' + folders[random.bounded(int(folders.size()))]
                     + u'/' + stems[random.bounded(int(stems.size()))] + QString::number(random.bounded(900))
                     + u'.' + extensions[random.bounded(int(extensions.size()))]);
    }
    return paths;
}

// About 5 MB (2.5 million UTF-16 units) of Cyrillic, CJK, accented Latin, emoji with
// skin tones and ZWJ, flags and line breaks.
QString nonAsciiText()
{
    const QStringList pieces{u"Привет, мир! "_s, u"日本語のテキスト。"_s, u"café naïve "_s,
                             u"\U0001F44D\U0001F3FD "_s, u"\U0001F468\u200D\U0001F469\u200D\U0001F467 "_s,
                             u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA "_s, u"e\u0301\u0323 "_s, u"\r\n"_s};
    QRandomGenerator random(7);
    QString text;
    text.reserve(2'500'100);
    while (text.size() < 2'500'000)
        text += pieces[random.bounded(int(pieces.size()))];
    return text;
}

} // namespace

class SuggestionsBench : public QObject {
    Q_OBJECT
    MentionFiles m_files;
    Workspace m_workspace;
    QString m_text;

private slots:
    void initTestCase()
    {
        m_files = MentionFiles(repositoryPaths(Suggestions::kMaxFiles));
        m_text = nonAsciiText();
    }

    void prepareFileList()
    {
        const QStringList paths = repositoryPaths(Suggestions::kMaxFiles);
        QBENCHMARK {
            MentionFiles prepared(paths);
            Q_UNUSED(prepared);
        }
    }

    void matches_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::newRow("@") << u"@"_s;
        QTest::newRow("@s") << u"@s"_s;
        QTest::newRow("@src/co") << u"@src/co"_s;
        QTest::newRow("@zzz") << u"@zzz"_s;
    }

    void matches()
    {
        QFETCH(QString, draft);
        QBENCHMARK {
            const QList<Suggestion> rows = Suggestions::matches(draft, m_workspace, AgentKind::claude, m_files);
            Q_UNUSED(rows);
        }
    }

    void headCut()
    {
        QBENCHMARK {
            const QString head = ToolCardModel::cut(m_text, ToolCardModel::kOutputLimit);
            Q_UNUSED(head);
        }
    }

    void tailCut()
    {
        QBENCHMARK {
            const QString tail = TerminalOutput::cleaned(m_text);
            Q_UNUSED(tail);
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SuggestionsBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "suggestions.moc"
