// Assembles the cutter's legal notices at build time: the open libraries of libraries.txt, each
// with the copyright files of its Debian packages, and then every licence text those files name
// under /usr/share/common-licenses, each once. The result is plain ASCII: letters beyond it lose
// their accents, and what has no ASCII form becomes "?".
//
//   corvane_legal_text <libraries.txt> <output file>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// Both folders end in a slash because package and licence names are appended to them directly.
const char kDocFolder[] = "/usr/share/doc/";
const char kLicenceFolder[] = "/usr/share/common-licenses/";

struct Library {
    QString name;
    QStringList packages;
};

// Characters that keep no ASCII form in their compatibility decomposition.
QString asciiOf(QChar c)
{
    static const std::map<ushort, const char*> table = {
        {0x00A9, "(c)"}, {0x00AE, "(R)"}, {0x00B0, " deg"}, {0x00B7, "."},  {0x00C6, "AE"},
        {0x00D0, "D"},   {0x00D7, "x"},   {0x00D8, "O"},    {0x00DE, "Th"}, {0x00DF, "ss"},
        {0x00E6, "ae"},  {0x00F0, "d"},   {0x00F8, "o"},    {0x00FE, "th"}, {0x0110, "D"},
        {0x0111, "d"},   {0x0131, "i"},   {0x0141, "L"},    {0x0142, "l"},  {0x0152, "OE"},
        {0x0153, "oe"},  {0x2010, "-"},   {0x2011, "-"},    {0x2012, "-"},  {0x2013, "-"},
        {0x2014, "--"},  {0x2018, "'"},   {0x2019, "'"},    {0x201A, ","},  {0x201C, "\""},
        {0x201D, "\""},  {0x201E, "\""},  {0x2022, "*"},    {0x2026, "..."}, {0x2122, "(TM)"},
    };
    // The lookup uses the original character, not its decomposition; one missing from the table
    // becomes a question mark.
    const auto found = table.find(c.unicode());
    return found != table.end() ? QString::fromLatin1(found->second) : QString("?");
}

// Works through the text one UTF-16 unit at a time, so the result holds only ASCII and a character
// may grow into several, as U+00DF becomes "ss".
QString toAscii(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            // Tabs and line ends stay; other control characters go.
            if (c.unicode() >= 0x20 || c == '\n' || c == '\t')
                out += c;
            continue;
        }
        // U+00E9 decomposes into "e" and a combining accent; the loop below keeps the "e" and
        // drops the accent. U+00F8 does not decompose, so asciiOf supplies its "o".
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_KD);
        QString base;
        for (const QChar d : decomposed) {
            if (d.unicode() < 0x80)
                base += d;
        }
        out += base.isEmpty() ? asciiOf(c) : base;
    }
    return out;
}

bool readText(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    text.remove('\r');
    return true;
}

bool readLibraries(const QString& path, std::vector<Library>& libraries)
{
    QString text;
    if (!readText(path, text))
        return false;
    for (const QString& line : text.split('\n')) {
        // A '#' marks a comment only in the first column.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        // Exactly three fields are required, or the whole list is refused. "abc|x|p1 p2" gives the
        // library abc with the packages p1 and p2; the middle field is not kept.
        const QStringList fields = line.split('|');
        if (fields.size() != 3)
            return false;
        libraries.push_back(
            {fields[0].trimmed(), fields[2].split(' ', Qt::SkipEmptyParts)});
    }
    // A list without entries counts as a failure, so no notices are written without a library.
    return !libraries.empty();
}

QString rule(char c)
{
    return QString(78, QChar(c)) + "\n";
}

} // namespace

// Builds the whole text in memory and writes it last, so a failure while reading leaves an
// existing output file untouched. Returns 2 for wrong usage and 1 for a failure.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvane_legal_text <libraries.txt> <output>\n");
        return 2;
    }
    std::vector<Library> libraries;
    if (!readLibraries(QString::fromLocal8Bit(argv[1]), libraries)) {
        std::fprintf(stderr, "corvane_legal_text: cannot read the library list %s\n", argv[1]);
        return 1;
    }

    QString out = "Legal Notices\n\n"
                  "Corvane and the libraries that come with it (Strelka.so, libplatform.so) use\n"
                  "these open libraries, each loaded at run time as a shared library of the\n"
                  "system, linked by them or by another of these libraries:\n\n";
    // The width -10 pads a shorter name on the right to ten columns; a longer one is not cut.
    for (const Library& library : libraries)
        out += QString("  %1 (Debian packages %2)\n")
                   .arg(library.name, -10)
                   .arg(library.packages.join(", "));
    out += "\nEach library's Debian copyright files follow, then the licence texts they name.\n";

    // The folder holds no character special to a regular expression, so it goes into the pattern
    // unescaped.
    const QRegularExpression licenceReference(QString(kLicenceFolder) + "([A-Za-z0-9.+-]+)");
    // Shared by all libraries and kept in order of first mention, which is the order the licence
    // texts are printed in.
    QStringList licences;
    for (const Library& library : libraries) {
        // Packages built from one source share one copyright file: it is shown once.
        std::vector<std::pair<QString, QStringList>> files;
        for (const QString& package : library.packages) {
            QString text;
            if (!readText(kDocFolder + package + "/copyright", text)) {
                std::fprintf(stderr, "corvane_legal_text: no copyright file for %s\n",
                             qPrintable(package));
                return 1;
            }
            // Whole texts are compared, within this library only. Each entry starts with one
            // package, so the first() below always finds one.
            auto same = std::find_if(files.begin(), files.end(),
                                     [&](const auto& file) { return file.first == text; });
            if (same != files.end())
                same->second << package;
            else
                files.push_back({text, {package}});
        }
        for (const auto& [text, packages] : files) {
            out += "\n" + rule('=') + library.name + ": " + kDocFolder + packages.first() +
                   "/copyright";
            if (packages.size() > 1)
                out += " (also for " + packages.mid(1).join(", ") + ")";
            out += "\n" + rule('=') + text;
            // The next rule must start on a line of its own.
            if (!text.endsWith('\n'))
                out += "\n";
            auto it = licenceReference.globalMatch(text);
            while (it.hasNext()) {
                // "GPL-2." at the end of a sentence is captured with its full stop, which the loop
                // below removes.
                QString name = it.next().captured(1);
                // A reference may end a sentence.
                while (name.endsWith('.'))
                    name.chop(1);
                // The canonical path resolves symbolic links, so two names leading to one file
                // give one entry. A name that leads to no regular file is skipped.
                const QFileInfo licence(kLicenceFolder + name);
                if (licence.isFile() && !licences.contains(licence.canonicalFilePath()))
                    licences << licence.canonicalFilePath();
            }
        }
    }
    for (const QString& licence : licences) {
        QString text;
        if (!readText(licence, text)) {
            std::fprintf(stderr, "corvane_legal_text: cannot read %s\n", qPrintable(licence));
            return 1;
        }
        out += "\n" + rule('=') + "Licence text " + licence + "\n" + rule('=') + text;
        if (!text.endsWith('\n'))
            out += "\n";
    }

    // QSaveFile puts the output in place only at commit(), so a failed write does not leave half a
    // file there. toAscii runs over the complete text, library names included, and leaves nothing
    // that toLatin1 could lose.
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(toAscii(out).toLatin1()) < 0 ||
        !file.commit()) {
        std::fprintf(stderr, "corvane_legal_text: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
