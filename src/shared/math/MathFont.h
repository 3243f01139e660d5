#pragma once

#include <QByteArray>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <array>
#include <vector>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

// The math font (Latin Modern Math): its OpenType MATH table read through HarfBuzz, its
// outlines through QRawFont. Loaded once, on the first formula, never at start-up. Every
// measure is in font units with y growing upwards, as the layout works in them; outlines
// are in font units with y growing downwards, as QPainter draws them. GUI thread only.
class MathFont {
public:
    struct Metrics {
        qreal advance = 0;
        qreal ascent = 0;  // above the baseline
        qreal descent = 0; // below the baseline
        qreal italic = 0;  // italic correction
        qreal topAccent = 0;
    };
    struct Variant {
        quint32 glyph = 0;
        qreal advance = 0;
    };
    struct Part {
        quint32 glyph = 0;
        qreal startConnector = 0;
        qreal endConnector = 0;
        qreal fullAdvance = 0;
        bool extender = false;
    };

    // The loaded font, or null with the reason in error when it cannot be read.
    static MathFont* instance(QString* error = nullptr);
    // Where the font is looked for; the first that exists is read.
    static QStringList candidatePaths();

    ~MathFont();
    MathFont(const MathFont&) = delete;
    MathFont& operator=(const MathFont&) = delete;

    qreal unitsPerEm() const { return m_unitsPerEm; }
    // A MATH table constant (hb_ot_math_constant_t); percentages stay percentages.
    qreal constant(int which) const { return m_constants[size_t(which)]; }
    // The glyph the font maps the character to, 0 when it has none.
    quint32 glyph(char32_t character) const;
    Metrics metrics(quint32 glyph) const;
    // Larger forms of the glyph, the glyph itself first, smallest to largest.
    std::vector<Variant> variants(quint32 glyph, bool horizontal) const;
    // The pieces the glyph is built of when no variant is large enough, bottom (left) first.
    std::vector<Part> assembly(quint32 glyph, bool horizontal) const;
    qreal minConnectorOverlap(bool horizontal) const;
    const QPainterPath& outline(quint32 glyph) const;

private:
    MathFont() = default;
    bool load(const QString& path, QString* error);

    QByteArray m_data;
    hb_blob_t* m_blob = nullptr;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    QRawFont m_raw;
    qreal m_unitsPerEm = 1000;
    std::array<qreal, 64> m_constants{};
    mutable QHash<char32_t, quint32> m_glyphs;
    mutable QHash<quint32, Metrics> m_metrics;
    mutable QHash<quint32, QPainterPath> m_outlines;
};
