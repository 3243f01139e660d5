#pragma once

#include "core/terminal/TerminalProcess.h"
#include "features/terminal/TerminalScreen.h"
#include "features/terminal/TerminalSelection.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

// A terminal: a program on a pseudo-terminal, drawn as a grid of cells with scrollback.
// Output is taken in as it comes, shown or not; painting follows at most sixty times a
// second. The mouse selects (also into the primary selection; a middle click pastes it),
// Ctrl+Shift+C and Ctrl+Shift+V copy and paste, the wheel and Shift+Page Up/Down scroll
// back, and with the focus every Ctrl or Alt combination without Shift goes to the program.
class TerminalView : public QWidget {
    Q_OBJECT
public:
    // The even margin around the grid, painted in the terminal's background.
    static constexpr int padding = 8;
    // After the given font's own families, for characters it lacks: a monospace with many
    // symbols, symbols of every kind, then Chinese, Japanese and Korean.
    static const QStringList& fallbackFamilies();

    explicit TerminalView(QWidget* parent = nullptr);
    ~TerminalView() override;

    void setTerminalFont(const QFont& font);
    QFont terminalFont() const { return m_fonts[0]; }
    QSizeF cellSize() const { return {m_cellWidth, qreal(m_cellHeight)}; }
    // Where a cell of the screen is drawn, in the view's coordinates.
    QRectF cellRect(int row, int col) const
    {
        return {padding + col * m_cellWidth, qreal(padding + row * m_cellHeight), m_cellWidth, qreal(m_cellHeight)};
    }
    void setColors(QColor foreground, QColor background, QColor caret, QColor selection);
    void setAnsiColors(const std::array<QColor, 16>& colors);
    const std::array<QColor, 16>& ansiColors() const { return m_ansi; }

    // Starts the program at the view's current size. One that cannot start is reported in
    // the terminal itself.
    void startProcess(const TerminalProcess::Launch& launch);
    // Ends the program (see TerminalProcess::terminate).
    void terminate();

    TerminalProcess& process() { return *m_process; }
    const TerminalProcess& process() const { return *m_process; }
    TerminalScreen& screen() { return m_screen; }
    const TerminalScreen& screen() const { return m_screen; }

    // Lines scrolled back from the bottom (0: the live screen).
    int scrollOffset() const { return m_offset; }
    void scrollTo(int offset);
    QString selectedText() const;
    const TerminalSelection& selection() const { return m_selection; }
    void copy();
    void paste();
    // Frames painted so far, for the benchmark.
    int framesPainted() const { return m_frames; }

    QSize sizeHint() const override { return {600, 400}; }

signals:
    // Every byte sent to the program: keys, pastes, mouse reports and replies.
    void input(const QByteArray& bytes);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Shift+Tab belong to the program, not to focus changes.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void received(const QByteArray& bytes);
    void damaged();
    void sendToProgram(const char* bytes, size_t length);
    void updateGridSize();
    void paintLine(QPainter& painter, const TerminalLine& line, qint64 number, int y);
    void paintCursor(QPainter& painter);
    // One character in one cell: a shape, or a glyph fitted into the cell.
    void paintCharacter(QPainter& painter, QChar c, const QRectF& cell, const QFont& font, const QColor& color);
    TerminalLine lineAt(qint64 number) const;
    qint64 topLine() const;
    TerminalSelection::Point pointAt(QPointF position, bool round) const;
    void selectAround(TerminalSelection::Point point, TerminalSelection::Unit unit);
    void extendSelection(TerminalSelection::Point point);
    void selectionFinished();
    bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
    // Whether the font draws that character exactly one cell wide.
    bool fitsCell(QChar c) const;
    void typed();

    TerminalScreen m_screen;
    TerminalProcess* m_process;
    std::array<QFont, 4> m_fonts; // regular, bold, italic, bold italic
    enum : quint8 { unknownFit, fits, doesNotFit };
    mutable std::vector<quint8> m_fitsCell = std::vector<quint8>(0x10000, unknownFit);
    qreal m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    QColor m_caret{0x1A, 0xC2, 0xE6};
    QColor m_selectionColor{0x1A, 0xC2, 0xE6, 77};
    std::array<QColor, 16> m_ansi;
    int m_offset = 0;
    // Wheel movement not yet a whole line (a notch's worth, for mouse reports), signed, in
    // 120ths of a line.
    int m_wheel = 0;
    qint64 m_lastFirstLine = 0;
    TerminalSelection m_selection;
    bool m_selecting = false;
    QElapsedTimer m_lastDoubleClick;
    QPointF m_lastDoubleClickAt;
    QString m_preedit;
    QTimer m_frameTimer;
    int m_frames = 0;
};
