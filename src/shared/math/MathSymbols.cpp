/*
 * Maps command names and typed characters to code points and classes, and moves letters into the
 * styled ranges of Unicode. The lookups rest on tables that are filled once, on first use, and
 * then only read; the command table also supplies the classes of typed non-ASCII characters and
 * the candidates for delimiters. A lookup that finds nothing returns an empty optional, while
 * functions returning a bare character use 0 for that. Styling is a separate step: character()
 * hands letters back as typed, and styled() shifts them by their offset within the alphabet.
 */
#include "shared/math/MathSymbols.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

using C = MathClass;

// The table is keyed by the name without its backslash, and case counts: "delta" gives 0x3B4 and
// "Delta" 0x394. Several names may share a character, as "le" and "leq" do.
const QHash<QString, MathSymbols::Symbol>& commands()
{
    static const QHash<QString, MathSymbols::Symbol> table = [] {
        QHash<QString, MathSymbols::Symbol> t;
        // insert() replaces an entry of the same name, so a name listed in two groups would keep
        // the class of the later one.
        auto add = [&t](C cls, std::initializer_list<std::pair<const char16_t*, char32_t>> list) {
            for (const auto& [name, character] : list)
                t.insert(QString::fromUtf16(name), {character, cls});
        };
        // Greek: lower case as written, made italic with the other letters.
        add(C::ord, {{u"alpha", 0x3B1}, {u"beta", 0x3B2}, {u"gamma", 0x3B3}, {u"delta", 0x3B4},
                     {u"epsilon", 0x3F5}, {u"varepsilon", 0x3B5}, {u"zeta", 0x3B6}, {u"eta", 0x3B7},
                     {u"theta", 0x3B8}, {u"vartheta", 0x3D1}, {u"iota", 0x3B9}, {u"kappa", 0x3BA},
                     {u"lambda", 0x3BB}, {u"mu", 0x3BC}, {u"nu", 0x3BD}, {u"xi", 0x3BE}, {u"omicron", 0x3BF},
                     {u"pi", 0x3C0}, {u"varpi", 0x3D6}, {u"rho", 0x3C1}, {u"varrho", 0x3F1},
                     {u"sigma", 0x3C3}, {u"varsigma", 0x3C2}, {u"tau", 0x3C4}, {u"upsilon", 0x3C5},
                     {u"phi", 0x3D5}, {u"varphi", 0x3C6}, {u"chi", 0x3C7}, {u"psi", 0x3C8}, {u"omega", 0x3C9},
                     {u"Gamma", 0x393}, {u"Delta", 0x394}, {u"Theta", 0x398}, {u"Lambda", 0x39B},
                     {u"Xi", 0x39E}, {u"Pi", 0x3A0}, {u"Sigma", 0x3A3}, {u"Upsilon", 0x3A5},
                     {u"Phi", 0x3A6}, {u"Psi", 0x3A8}, {u"Omega", 0x3A9}});
        add(C::ord, {{u"infty", 0x221E}, {u"partial", 0x2202}, {u"nabla", 0x2207}, {u"forall", 0x2200},
                     {u"exists", 0x2203}, {u"nexists", 0x2204}, {u"emptyset", 0x2205}, {u"varnothing", 0x2205},
                     {u"neg", 0xAC}, {u"lnot", 0xAC}, {u"aleph", 0x2135}, {u"hbar", 0x210F}, {u"ell", 0x2113},
                     {u"wp", 0x2118}, {u"Re", 0x211C}, {u"Im", 0x2111}, {u"angle", 0x2220},
                     {u"triangle", 0x25B3}, {u"top", 0x22A4}, {u"bot", 0x22A5}, {u"prime", 0x2032},
                     {u"backslash", u'\\'}, {u"surd", 0x221A}, {u"Box", 0x25A1}, {u"square", 0x25A1},
                     {u"blacksquare", 0x25A0}, {u"checkmark", 0x2713}, {u"S", 0xA7}, {u"P", 0xB6},
                     {u"clubsuit", 0x2663}, {u"diamondsuit", 0x2662}, {u"heartsuit", 0x2661},
                     {u"spadesuit", 0x2660}, {u"flat", 0x266D}, {u"natural", 0x266E}, {u"sharp", 0x266F},
                     {u"imath", 0x1D6A4}, {u"jmath", 0x1D6A5}, {u"vdots", 0x22EE}, {u"%", u'%'},
                     {u"$", u'$'}, {u"#", u'#'}, {u"&", u'&'}, {u"_", u'_'}, {u"|", 0x2016},
                     {u"vert", u'|'}, {u"Vert", 0x2016}, {u"mid", 0x2223}, {u"degree", 0xB0}});
        // The entry for "mid" was added with the ordinary symbols just above; only its class
        // changes here, and the character stays 0x2223. This has to follow that add(), which would
        // otherwise set the class back to ord.
        t[u"mid"_s].cls = C::rel;
        add(C::inner, {{u"cdots", 0x22EF}, {u"ldots", 0x2026}, {u"dots", 0x2026}, {u"ddots", 0x22F1},
                       {u"dotsc", 0x2026}, {u"dotsb", 0x22EF}, {u"dotsm", 0x22EF}});
        add(C::bin, {{u"pm", 0xB1}, {u"mp", 0x2213}, {u"times", 0xD7}, {u"div", 0xF7}, {u"cdot", 0x22C5},
                     {u"ast", 0x2217}, {u"star", 0x22C6}, {u"circ", 0x2218}, {u"bullet", 0x2219},
                     {u"oplus", 0x2295}, {u"ominus", 0x2296}, {u"otimes", 0x2297}, {u"oslash", 0x2298},
                     {u"odot", 0x2299}, {u"cup", 0x222A}, {u"cap", 0x2229}, {u"sqcup", 0x2294},
                     {u"sqcap", 0x2293}, {u"vee", 0x2228}, {u"lor", 0x2228}, {u"wedge", 0x2227},
                     {u"land", 0x2227}, {u"setminus", 0x2216}, {u"wr", 0x2240}, {u"uplus", 0x228E},
                     {u"amalg", 0x2A3F}, {u"diamond", 0x22C4}, {u"bigtriangleup", 0x25B3},
                     {u"bigtriangledown", 0x25BD}, {u"triangleleft", 0x25C1}, {u"triangleright", 0x25B7},
                     {u"dagger", 0x2020}, {u"ddagger", 0x2021}, {u"bmod", 0}});
        // With this entry gone, command() finds nothing for "bmod", and no symbol with character 0
        // is left in the table.
        t.remove(u"bmod"_s);
        add(C::rel, {{u"leq", 0x2264}, {u"le", 0x2264}, {u"geq", 0x2265}, {u"ge", 0x2265}, {u"neq", 0x2260},
                     {u"ne", 0x2260}, {u"equiv", 0x2261}, {u"approx", 0x2248}, {u"sim", 0x223C},
                     {u"simeq", 0x2243}, {u"cong", 0x2245}, {u"propto", 0x221D}, {u"ll", 0x226A},
                     {u"gg", 0x226B}, {u"subset", 0x2282}, {u"supset", 0x2283}, {u"subseteq", 0x2286},
                     {u"supseteq", 0x2287}, {u"subsetneq", 0x228A}, {u"supsetneq", 0x228B}, {u"in", 0x2208},
                     {u"notin", 0x2209}, {u"ni", 0x220B}, {u"perp", 0x22A5}, {u"parallel", 0x2225},
                     {u"vdash", 0x22A2}, {u"dashv", 0x22A3}, {u"models", 0x22A8}, {u"prec", 0x227A},
                     {u"succ", 0x227B}, {u"preceq", 0x2AAF}, {u"succeq", 0x2AB0}, {u"asymp", 0x224D},
                     {u"doteq", 0x2250}, {u"leqslant", 0x2A7D}, {u"geqslant", 0x2A7E}, {u"lesssim", 0x2272},
                     {u"gtrsim", 0x2273}, {u"coloneqq", 0x2254}, {u"triangleq", 0x225C},
                     {u"sqsubseteq", 0x2291}, {u"sqsupseteq", 0x2292}, {u"bowtie", 0x22C8},
                     {u"smile", 0x2323}, {u"frown", 0x2322}, {u"nleq", 0x2270}, {u"ngeq", 0x2271},
                     {u"nsubseteq", 0x2288}, {u"approxeq", 0x224A}, {u"sqsubset", 0x228F},
                     {u"to", 0x2192}, {u"rightarrow", 0x2192}, {u"leftarrow", 0x2190}, {u"gets", 0x2190},
                     {u"leftrightarrow", 0x2194}, {u"Rightarrow", 0x21D2}, {u"Leftarrow", 0x21D0},
                     {u"Leftrightarrow", 0x21D4}, {u"implies", 0x27F9}, {u"impliedby", 0x27F8},
                     {u"iff", 0x27FA}, {u"mapsto", 0x21A6}, {u"longmapsto", 0x27FC},
                     {u"longrightarrow", 0x27F6}, {u"longleftarrow", 0x27F5}, {u"Longrightarrow", 0x27F9},
                     {u"Longleftarrow", 0x27F8}, {u"longleftrightarrow", 0x27F7},
                     {u"Longleftrightarrow", 0x27FA}, {u"uparrow", 0x2191}, {u"downarrow", 0x2193},
                     {u"updownarrow", 0x2195}, {u"Uparrow", 0x21D1}, {u"Downarrow", 0x21D3},
                     {u"Updownarrow", 0x21D5}, {u"nearrow", 0x2197}, {u"searrow", 0x2198},
                     {u"swarrow", 0x2199}, {u"nwarrow", 0x2196}, {u"hookrightarrow", 0x21AA},
                     {u"hookleftarrow", 0x21A9}, {u"rightharpoonup", 0x21C0}, {u"leftharpoonup", 0x21BC},
                     {u"rightleftharpoons", 0x21CC}, {u"leadsto", 0x21DD}, {u"rightsquigarrow", 0x21DD},
                     {u"twoheadrightarrow", 0x21A0}, {u"colon", u':'}});
        // The command and the typed character differ on purpose of class: "colon" is punctuation,
        // while a typed : comes out of character() as a relation. The group above had entered it
        // as rel, so the order matters here too.
        t[u"colon"_s].cls = C::punct;
        // "lvert" and "rvert" give the same bar, as "lVert" and "rVert" give the same 0x2016. Only
        // the class, open here and close in the next group, tells the two sides apart.
        add(C::open, {{u"{", u'{'}, {u"lbrace", u'{'}, {u"langle", 0x27E8}, {u"lfloor", 0x230A},
                      {u"lceil", 0x2308}, {u"lvert", u'|'}, {u"lVert", 0x2016}, {u"lbrack", u'['}});
        add(C::close, {{u"}", u'}'}, {u"rbrace", u'}'}, {u"rangle", 0x27E9}, {u"rfloor", 0x230B},
                       {u"rceil", 0x2309}, {u"rvert", u'|'}, {u"rVert", 0x2016}, {u"rbrack", u']'}});
        return t;
    }();
    return table;
}

// An entry has either a character or a text. Symbols such as "sum" carry the code point and an
// empty text; named functions such as "sin" carry 0 and the letters to set. A reader of an entry
// can therefore test the character against 0 to tell the two kinds apart.
const QHash<QString, MathSymbols::Operator>& operators()
{
    static const QHash<QString, MathSymbols::Operator> table = [] {
        QHash<QString, MathSymbols::Operator> t;
        const std::pair<const char16_t*, char32_t> large[] = {
            {u"sum", 0x2211}, {u"prod", 0x220F}, {u"coprod", 0x2210}, {u"bigcup", 0x22C3},
            {u"bigcap", 0x22C2}, {u"bigvee", 0x22C1}, {u"bigwedge", 0x22C0}, {u"bigoplus", 0x2A01},
            {u"bigotimes", 0x2A02}, {u"bigodot", 0x2A00}, {u"biguplus", 0x2A04}, {u"bigsqcup", 0x2A06}};
        for (const auto& [name, character] : large)
            t.insert(QString::fromUtf16(name), {character, {}, -1});
        // Integrals differ from the large operators above only in the last field, 0 instead of -1.
        // The named functions below are split the same way: "sin" has 0, "lim" has -1.
        const std::pair<const char16_t*, char32_t> integrals[] = {
            {u"int", 0x222B}, {u"iint", 0x222C}, {u"iiint", 0x222D}, {u"oint", 0x222E}};
        for (const auto& [name, character] : integrals)
            t.insert(QString::fromUtf16(name), {character, {}, 0});
        for (const char16_t* name : {u"arccos", u"arcsin", u"arctan", u"arg", u"cos", u"cosh", u"cot", u"coth",
                                     u"csc", u"deg", u"dim", u"exp", u"hom", u"ker", u"lg", u"ln", u"log",
                                     u"sec", u"sin", u"sinh", u"tan", u"tanh"})
            t.insert(QString::fromUtf16(name), {0, QString::fromUtf16(name), 0});
        for (const char16_t* name : {u"det", u"gcd", u"inf", u"lim", u"max", u"min", u"Pr", u"sup"})
            t.insert(QString::fromUtf16(name), {0, QString::fromUtf16(name), -1});
        // These two stand outside the loops because their text is not their name: a thin space,
        // U+2009, parts the two words.
        t.insert(u"liminf"_s, {0, u"lim\u2009inf"_s, -1});
        t.insert(u"limsup"_s, {0, u"lim\u2009sup"_s, -1});
        return t;
    }();
    return table;
}

// Letters a style has no place for in the alphanumeric block live in the letterlike one.
char32_t exception(char32_t character, MathSymbols::Alphabet alphabet)
{
    using A = MathSymbols::Alphabet;
    struct Hole {
        A alphabet;
        char32_t letter;
        char32_t replacement;
    };
    // Each of these letters has a reserved gap at its computed place. Blackboard C would be
    // 0x1D538 + 2 = 0x1D53A, which Unicode leaves unassigned, so 0x2102 is used instead.
    static constexpr Hole holes[] = {
        {A::italic, u'h', 0x210E}, {A::blackboard, u'C', 0x2102}, {A::blackboard, u'H', 0x210D},
        {A::blackboard, u'N', 0x2115}, {A::blackboard, u'P', 0x2119}, {A::blackboard, u'Q', 0x211A},
        {A::blackboard, u'R', 0x211D}, {A::blackboard, u'Z', 0x2124}, {A::script, u'B', 0x212C},
        {A::script, u'E', 0x2130}, {A::script, u'F', 0x2131}, {A::script, u'H', 0x210B},
        {A::script, u'I', 0x2110}, {A::script, u'L', 0x2112}, {A::script, u'M', 0x2133},
        {A::script, u'R', 0x211B}, {A::script, u'e', 0x212F}, {A::script, u'g', 0x210A},
        {A::script, u'o', 0x2134}, {A::fraktur, u'C', 0x212D}, {A::fraktur, u'H', 0x210C},
        {A::fraktur, u'I', 0x2111}, {A::fraktur, u'R', 0x211C}, {A::fraktur, u'Z', 0x2128}};
    // The math alphabet takes its Latin letters from the italic range and so shares its gap.
    // Without this, h would become 0x1D44E + 7 = 0x1D455, an unassigned code point.
    if (alphabet == A::math)
        alphabet = A::italic;
    for (const Hole& hole : holes) {
        if (hole.alphabet == alphabet && hole.letter == character)
            return hole.replacement;
    }
    // No replacement in the table is 0, so 0 can tell the caller to go on with the computed
    // position.
    return 0;
}

} // namespace

std::optional<MathSymbols::Symbol> MathSymbols::command(const QString& name)
{
    const auto found = commands().constFind(name);
    if (found == commands().constEnd())
        return std::nullopt;
    return *found;
}

// Classifies a character typed directly in the source. Three characters are also changed or passed
// on with care: - becomes the minus sign 0x2212 and * becomes 0x2217, while letters and digits
// stay plain so that an alphabet can still be applied to them.
std::optional<MathSymbols::Symbol> MathSymbols::character(char32_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return Symbol{c, C::ord};
    switch (c) {
    case u'+': return Symbol{c, C::bin};
    case u'-': return Symbol{0x2212, C::bin};
    case u'*': return Symbol{0x2217, C::bin};
    case u'=': case u'<': case u'>': case u':': return Symbol{c, C::rel};
    case u',': case u';': return Symbol{c, C::punct};
    case u'(': case u'[': return Symbol{c, C::open};
    // As in TeX, ! and ? count as closing, so that a factorial sits tight against what it follows.
    case u')': case u']': case u'!': case u'?': return Symbol{c, C::close};
    case u'.': case u'/': case u'|': case u'@': case u'"': return Symbol{c, C::ord};
    default: break;
    }
    // The ASCII characters left over, among them the space, \, {, }, ^, _, &, # and %, are no
    // symbols of their own. Returning here also keeps the class table below from answering for {
    // or %, which it holds because of the commands of those names.
    if (c < 0x80)
        return std::nullopt;
    // Characters typed as themselves (≤, →, α …) take the class their command has.
    static const QHash<char32_t, MathClass> classes = [] {
        QHash<char32_t, MathClass> t;
        for (const Symbol& symbol : commands())
            t.insert(symbol.character, symbol.cls);
        return t;
    }();
    // A character that no command lists, such as é, is accepted as an ordinary symbol rather than
    // refused. A typed ≤ finds rel, the class of "leq".
    return Symbol{c, classes.value(c, C::ord)};
}

std::optional<MathSymbols::Operator> MathSymbols::largeOperator(const QString& name)
{
    const auto found = operators().constFind(name);
    if (found == operators().constEnd())
        return std::nullopt;
    return *found;
}

// "hat" and "widehat" share 0x302, and "tilde" and "widetilde" share 0x303; the flag is all that
// separates the wide form from the fixed one.
std::optional<std::pair<char32_t, bool>> MathSymbols::accent(const QString& name)
{
    static const QHash<QString, std::pair<char32_t, bool>> table = {
        {u"hat"_s, {0x302, false}},    {u"check"_s, {0x30C, false}},  {u"tilde"_s, {0x303, false}},
        {u"acute"_s, {0x301, false}},  {u"grave"_s, {0x300, false}},  {u"dot"_s, {0x307, false}},
        {u"ddot"_s, {0x308, false}},   {u"breve"_s, {0x306, false}},  {u"bar"_s, {0x304, false}},
        {u"vec"_s, {0x20D7, false}},   {u"mathring"_s, {0x30A, false}}, {u"widehat"_s, {0x302, true}},
        {u"widetilde"_s, {0x303, true}}};
    const auto found = table.constFind(name);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

// Sorts the character into one of six kinds, then adds its offset within that kind to the start of
// the alphabet's range. Bold 7, for example, is 0x1D7CE + 7 = 0x1D7D5. Characters of no kind, such
// as operators and arrows, come back unchanged in every alphabet.
char32_t MathSymbols::styled(char32_t c, Alphabet alphabet)
{
    const bool upper = c >= u'A' && c <= u'Z';
    const bool lower = c >= u'a' && c <= u'z';
    const bool digit = c >= u'0' && c <= u'9';
    // 0x3A2 is unassigned in Unicode, between Rho and Sigma, and must not be styled. Offsets still
    // count it, because the styled ranges fill that slot with another letter: bold Sigma is
    // 0x1D6A8 + 18 = 0x1D6BA.
    const bool greekUpper = c >= 0x391 && c <= 0x3A9 && c != 0x3A2;
    const bool greekLower = c >= 0x3B1 && c <= 0x3C9;
    // Variant Greek letters in the order the alphanumeric block lists them after ω.
    static constexpr char32_t greekVariants[] = {0x2202, 0x3F5, 0x3D1, 0x3F0, 0x3D5, 0x3F1, 0x3D6};
    int variant = -1;
    for (int k = 0; k < 7; ++k) {
        if (greekVariants[k] == c)
            variant = k;
    }
    if (!upper && !lower && !digit && !greekUpper && !greekLower && variant < 0)
        return c;
    // The gaps have to be looked up before any offset is added, since the arithmetic below would
    // give an unassigned code point for them.
    if (const char32_t hole = exception(c, alphabet))
        return hole;

    // Latin capital A, small a, digit 0 of each style (0 where Unicode has none).
    struct Block {
        char32_t upper, lower, digit, greekUpper, greekLower;
    };
    auto block = [&]() -> Block {
        switch (alphabet) {
        // Math and italic differ only in Greek capitals. Gamma, 0x393, stays upright in math
        // because its range is 0, while italic moves it to 0x1D6E2 + 2 = 0x1D6E4. Small Greek
        // letters are slanted in both.
        case Alphabet::math: return {0x1D434, 0x1D44E, 0, 0, 0x1D6FC};
        case Alphabet::roman: return {0, 0, 0, 0, 0};
        case Alphabet::bold: return {0x1D400, 0x1D41A, 0x1D7CE, 0x1D6A8, 0x1D6C2};
        case Alphabet::italic: return {0x1D434, 0x1D44E, 0, 0x1D6E2, 0x1D6FC};
        // Unicode has no bold italic digits, so this style borrows the bold ones.
        case Alphabet::boldItalic: return {0x1D468, 0x1D482, 0x1D7CE, 0x1D71C, 0x1D736};
        case Alphabet::blackboard: return {0x1D538, 0x1D552, 0x1D7D8, 0, 0};
        case Alphabet::script: return {0x1D49C, 0x1D4B6, 0, 0, 0};
        case Alphabet::fraktur: return {0x1D504, 0x1D51E, 0, 0, 0};
        case Alphabet::sansSerif: return {0x1D5A0, 0x1D5BA, 0x1D7E2, 0, 0};
        case Alphabet::monospace: return {0x1D670, 0x1D68A, 0x1D7F6, 0, 0};
        }
        return {};
    }();
    // For Latin letters a range of 0 can mean two things: these two alphabets keep the letter as
    // it is, and for others the result is 0, no such letter. Of the ranges above only roman's
    // lacks Latin letters, so the listed alphabets all yield a character.
    const bool keepsItself = alphabet == Alphabet::roman || alphabet == Alphabet::math;
    if (upper)
        return block.upper ? block.upper + (c - u'A') : (keepsItself ? c : 0);
    if (lower)
        return block.lower ? block.lower + (c - u'a') : (keepsItself ? c : 0);
    // Digits fall back to themselves in any alphabet without its own, so a 2 in script or fraktur
    // stays a plain 2.
    if (digit)
        return block.digit ? block.digit + (c - u'0') : c;
    // Greek outside the styles that have it stays as it is, as in TeX.
    if (greekUpper)
        return block.greekUpper ? block.greekUpper + (c - 0x391) : c;
    if (greekLower)
        return block.greekLower ? block.greekLower + (c - 0x3B1) : c;
    // The small Greek range holds 25 letters, alpha to omega with the final sigma, and the
    // variants follow directly. In math, 0x3D5 has index 4 and becomes 0x1D6FC + 25 + 4 = 0x1D719.
    // The order of greekVariants must therefore not change.
    return block.greekLower ? block.greekLower + 25 + char32_t(variant) : c;
}

// Two results look alike but differ: an engaged optional holding 0 is the empty delimiter written
// as a dot, and an empty optional means the token cannot be a delimiter. Callers have to test the
// optional itself, not the character in it.
std::optional<char32_t> MathSymbols::delimiter(const QString& token, bool isCommand)
{
    if (!isCommand) {
        // This turns away the empty token, for which front() would be invalid, and characters that
        // take two UTF-16 units.
        if (token.size() != 1)
            return std::nullopt;
        const char16_t c = token.front().unicode();
        switch (c) {
        case u'(': case u')': case u'[': case u']': case u'|': case u'/': return char32_t(c);
        case u'.': return char32_t(0);
        case u'<': return char32_t(0x27E8);
        case u'>': return char32_t(0x27E9);
        default: return std::nullopt;
        }
    }
    // The command table lists "backslash" as an ordinary symbol, which the class test below would
    // refuse.
    if (token == u"backslash"_s)
        return char32_t(u'\\');
    const auto symbol = command(token);
    if (!symbol)
        return std::nullopt;
    const C cls = symbol->cls;
    // Arrows are relations in the table, so they need a test of their own, and it takes both
    // halves: "cup" contains "up" but lies at 0x222A, outside the arrow block, while "rightarrow"
    // lies inside it but has none of the words.
    const bool arrow = symbol->character >= 0x2190 && symbol->character <= 0x21FF
        && (token.contains(u"up"_s) || token.contains(u"down"_s) || token.contains(u"Up"_s) || token.contains(u"Down"_s));
    // The bars are named one by one because their classes, ord and rel, would not admit them.
    // "mid" is turned from 0x2223 into the plain bar, so it gives the same delimiter as "vert".
    if (cls == C::open || cls == C::close || arrow || token == u"|"_s || token == u"vert"_s
        || token == u"Vert"_s || token == u"mid"_s)
        return symbol->character == 0x2223 ? char32_t(u'|') : symbol->character;
    return std::nullopt;
}

// Works on characters, not names, so "le" and "leq" both arrive as 0x2264 and give 0x2270. A
// result of 0 means the table has no negated form, and the caller must check for it before using
// the character.
char32_t MathSymbols::negated(char32_t c)
{
    static const QHash<char32_t, char32_t> table = {
        {u'=', 0x2260},    {u'<', 0x226E},    {u'>', 0x226F},    {0x2208, 0x2209}, {0x220B, 0x220C},
        {0x2282, 0x2284},  {0x2283, 0x2285},  {0x2286, 0x2288},  {0x2287, 0x2289}, {0x2261, 0x2262},
        {0x2264, 0x2270},  {0x2265, 0x2271},  {0x223C, 0x2241},  {0x2248, 0x2249}, {0x2245, 0x2247},
        {0x2243, 0x2244},  {0x2223, 0x2224},  {0x2225, 0x2226},  {0x2203, 0x2204}, {0x227A, 0x2280},
        {0x227B, 0x2281},  {0x22A2, 0x22AC},  {0x22A8, 0x22AD},  {0x2192, 0x219B}, {0x2190, 0x219A},
        {0x21D2, 0x21CF},  {0x21D4, 0x21CE},  {0x2194, 0x21AE}};
    return table.value(c, 0);
}
