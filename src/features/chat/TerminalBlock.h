#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class OutputScroll;
class RichTextLabel;

// A shell command an agent ran: "$" and the command, then the tail of its output cleaned
// of terminal control sequences, growing up to a height and then scrolling inside. All of
// its text can be selected and copied. Drawn on a rounded code-coloured box; the output
// turns to the warning colour when the command failed.
class TerminalBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumOutputHeight = 240;

    TerminalBlock(const QString& command, const std::optional<QString>& output, bool failed,
                  QWidget* parent = nullptr);

    // Updates in place, as when the output arrives; the output is cleaned again only
    // when it changed.
    void set(const QString& command, const std::optional<QString>& output, bool failed);

    QString command() const { return m_command; }
    RichTextLabel* commandLabel() const { return m_commandLabel; }
    // Hidden while the output is absent or empty.
    OutputScroll* outputView() const { return m_output; }


protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillCommand();

    QString m_command;
    std::optional<QString> m_rawOutput;
    bool m_failed = false;
    bool m_first = true;
    RichTextLabel* m_commandLabel;
    OutputScroll* m_output;
};
