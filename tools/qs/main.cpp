// qs, the tabulation engine: reads a project file, counts the items of its
// texts and writes the HTML word index. Started as "qs @@PATH".
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/engine/indexwriter.h"
#include "core/engine/itemtable.h"
#include "core/engine/lemmas.h"
#include "core/engine/projectrun.h"
#include "core/engine/tablewriter.h"
#include "core/engine/tabulation.h"
#include "core/io/files.h"
#include "core/morph/lemma_index.h"
#include "core/morph/qsm_settings.h"
#include "core/morph/word_forms.h"
#include "core/project/locations.h"
#include "core/text/strings.h"

namespace {

using namespace quistrel;

constexpr const char* kHelp =
    R"(Usage: qs [--dictionaries=QSM.INI] [TABLES] @@PROJECT
                         count the texts of a project and write its word index
       qs [--dictionaries=QSM.INI] --make-lemma-index
                         write the lemma index beside the morphology settings
       qs --help | --version
TABLES (before @@; each may be given more than once):
  --csv=FILE     also write the index's rows to FILE as CSV
  --tsv=FILE     also write them as tab-separated text
  --per-text     in those tables, a row per item and text instead of per item

The project file (".qs") names two sets of texts and the options. Each file
line of a set is a text; node lines ("{level:name}") are folders and are not
read. Progress goes to standard output, one line per text as it is finished:
"+" for a text of the input set, "-" for a text of the exclusions set (also
when it could not be read; the line then says why). Exit status: 0 when the
index was written, 1 when the project could not be read or the index not
written (an earlier index is then left as it was), 2 for a wrong command line.
Asked to end (SIGTERM, SIGINT, SIGHUP), qs removes the page it was writing
and ends at once by that signal, the earlier index left as it was.

Texts
  Each line of a set is a text file; what is not a regular file (a folder,
  a FIFO, a device such as /dev/zero) is not read and its line says "not
  read: it is not a regular file". HTML texts (".htm", ".html", or content
  that starts as an HTML page) are read whole, as text: tags, comments,
  declarations, the raw text of script, style, title, textarea, xmp, iframe,
  noembed, noframes and plaintext, and the text inside select, svg, math and
  template removed; character references decoded (the HTML list; a numeric
  reference beyond Unicode is one U+FFFD, as browsers read it); elements that
  break lines break them (paragraphs end a syntagma), other elements and
  comments leave the text on either side one run ("<b>wo</b>rd" is "word").
  The markup tool reads pages with the very same reader, so every item
  counted in a page is marked there as often.
CodePage
  WIN Windows-1251, KOI8 KOI8-R, DOS code page 866, UTF8 and ASCII (any other
  value) UTF-8. A text is judged line by line over its whole length: a line
  that is valid UTF-8 is read as UTF-8 whatever the setting; any other line
  is read in the set code page (Windows-1251 under UTF8). A line longer than
  64 KB is judged in stretches of 64 KB. A byte-order mark decides for the
  whole text: UTF-8, or UTF-16 little or big endian (decoded; the mark is not
  part of the text). UTF-16 without a mark is read as such when its first
  4 KB plainly are: one byte of many units NUL, always the same one, and
  every unit a character of text (so mostly alphabetic texts with spaces;
  a UTF-8 or code-page text is never taken for it). A charset declared in a page also decides for the whole
  page. Invalid bytes separate words and never stop a run.
Words
  A word is a run of letters (of any script), decimal digits and the
  characters of ExtendedSymbols; a combining accent stays with its letter.
  A soft hyphen (U+00AD, "&shy;" in pages, byte 0xAD in Windows-1251)
  between letters is invisible: "пере&shy;нос" is the word "перенос"; at a
  word's edge or alone it belongs to no word.
  Every other character separates words. The characters of Delimeters also
  end a syntagma, and so does an empty line (ExtendedSymbols win over
  Delimeters).
WordType
  1 every word is an item; N >= 2 every run of N consecutive words inside one
  syntagma is an item (its words joined by one blank); 0 every whole
  syntagma is an item. A value below 0 is taken as 1, a value above 32 as
  32; either is reported on a "Note:" line.
DictionaryForms
  TRUE (with WordType 1) counts every word under its dictionary form, so
  "дом", "дома", "домом" make one row "дом"; the row lists the forms seen
  with their counts after the frequency. The forms are those of the
  morphology module's dictionaries: the settings file qsm.ini named by
  --dictionaries, else the one beside qs (installed: share/quistrel); none
  found, or a dictionary it names missing, is an error (exit status 1). A
  word of several dictionary forms ("стали": "сталь" or "стать") is counted
  under the one whose unambiguous forms occur most often in the same text,
  the first the dictionaries give where none occurs more than another; its
  row is marked "ambiguous" (a "?" after the item) and the word is listed
  with the others, as in: стали 3 (or сталь). A word the dictionaries do
  not know is counted as it is. With IgnoreCase the dictionary forms are
  folded to lower case too, and a word the dictionaries know only with a
  capital ("москве": "Москва") is found as such. A text is then counted
  whole on one core (never in parts). The lemmas come from the lemma index
  beside the settings (qsm.ini: qsm.lemmas), which the build makes and
  installs, where this very qs made it of the same settings and files
  (their sizes, times and contents); otherwise, and for a word in capitals
  (ДОМ) or with capitals inside, the dictionaries' rules give the same
  lemmas more slowly. "qs --make-lemma-index" makes the index anew, as after
  the dictionaries were updated. An older reader of the project file
  ignores the key and counts word forms. With any other WordType the key is
  reported on a "Note:" line and items are counted as WordType says.
MinWordLen
  An item counts only when each of its words has at least this many letters;
  0 or less means no minimum.
MinWordFreq
  Items whose final frequency is lower are left out.
IgnoreCase
  TRUE folds items to lower case (full Unicode case mapping; "ё" stays "ё");
  FALSE keeps case, so "Дом" and "дом" are two items.
Templates ([SearchTemplates], [SearchWordForms])
  When there are any, only items matching at least one count. "*" and "%"
  match any run of characters, "?" and "_" exactly one; a template without
  them, and every word form, matches the item equal to it (letter case per
  IgnoreCase; blanks around a template are ignored).
XQuery
  TRUE applies the templates to the exclusions set too; FALSE reads the
  exclusions set whole.
XOperation
  0 subtraction (input items that do not occur in the exclusions), 1
  intersection (input items that also occur there, with their input
  frequencies), 2 union (items of both sets, frequencies added), 3 none (the
  exclusions set is not read). Other values are reported and taken as 0.
Order
  1 alphabetical (Russian and English alphabets, "ё" right after "е"); 2 by
  frequency, highest first, ties alphabetical; 0 order of first occurrence.
  Other values: alphabetical.
Top (TopMode,TopCount)
  TopMode N > 0 keeps the first N items of that order, -N the last N.
  TopCount N > 0 splits the index into pages of N items: the first page at
  OutputFile, page k beside it as NAME_k.EXT, each with navigation rows of
  class "navbar".
UnicodeFont
  The font family of the items in the index, when set.
OutputFile
  The index to write (when empty: qs$index.htm in the temporary folder).

The index
  UTF-8 HTML titled "Word Index...". A header gives the project, date, texts
  read in each set, running words, distinct items, the options and a chart
  of the most frequent items, then a legend of texts (T1, T2, ... for the
  input set, X1, ... for the exclusions set, each with its path). Then one
  row per item: number, item, frequency, and up to 3 cells each holding one
  link to a text (its legend label, then the item's count in that text); the
  texts with the highest counts come first, and a last cell "+N" counts the
  texts not shown. Links are relative to the folder that holds all texts,
  named once in the page's <base>. These short labels, short links and the
  cap keep the index of a large corpus small enough to open at once. Every
  row's texts are written beside the index as NAME.texts.txt (for
  NAME.htm): one line per row, its texts by count, highest first, which the
  results window shows as a page of the row's texts, searches for its find
  box and saves as a table. The "+N" cell links the row on a page of the
  rows' texts, NAME.texts.htm, NAME.texts_2.htm, ... (rows of about 100,000
  texts a page): qs leaves a small stand-in in each page's place, and
  Quistrel writes the pages from NAME.texts.txt when it opens the index in
  another browser. An existing file of these names that is not such a list,
  page or stand-in is never replaced (exit status 1).

Tables
  The rows exactly as the index has them. CSV follows RFC 4180 (a field
  holding a comma, quote or line end is quoted, its quotes doubled; lines
  end in CR LF) and starts with the UTF-8 byte-order mark, by which
  spreadsheets know the file is UTF-8 and keep Cyrillic intact.
  Tab-separated text has no mark, lines end in LF, and a backslash, tab,
  line feed or carriage return in a field is written \\, \t, \n, \r.
  Columns: Number, Item, Frequency, Texts (the number of texts holding the
  item); with --per-text: Number, Item, Text (its path), Count, an item's
  texts by count, highest first. A table is written beside its place and
  renamed into place once complete.

Texts are counted in parallel, one per core, large texts in parts cut at
line ends (a line end ends a word under any options, so the counts never
depend on the number of cores); texts are read in blocks, never whole, so
memory grows with the number of distinct items only: which texts hold an
item, and how often, is kept in a buffer of fixed size, and beyond it in
unnamed files in the working folder (quistrel-<user id> in the temporary
folder), which vanish when qs ends however it ends. When they cannot be
written (a full disk, the file size limit), qs says so and exits with 1,
the earlier index left as it was. The buffer holds 8 MiB; the environment
variable QS_POSTING_MEMORY sets it in KiB. The item table's hash
is keyed afresh for every run, so no text can be crafted to make counting
slow; the output does not depend on the key. A project file that is not a
regular file, or is larger than 256 MiB, is refused with exit status 1.
)";

void progress(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fwrite("\r\n", 1, 2, stdout);
  std::fflush(stdout);
}

int fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "qs: %s\r\n", message.c_str());
  return 1;
}

// QS_POSTING_MEMORY: KiB of postings kept in memory; other values are ignored.
std::optional<std::size_t> postingMemory() {
  const char* value = std::getenv("QS_POSTING_MEMORY");
  if (!value) return std::nullopt;
  const std::string_view text(value);
  std::size_t kib = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kib);
  if (error != std::errc() || end != text.data() + text.size() || kib == 0 ||
      kib > (SIZE_MAX >> 10))
    return std::nullopt;
  return kib << 10;
}

std::string now() {
  const std::time_t t = std::time(nullptr);
  char text[64];
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// This build's own identity (its GNU build ID, in hex; empty when the
// linker left none): the lemma index is used only by the build that made it,
// whose rules it holds.
std::string buildStamp() {
  std::string stamp;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        for (int k = 0; k < info->dlpi_phnum; ++k) {
          const ElfW(Phdr)& header = info->dlpi_phdr[k];
          if (header.p_type != PT_NOTE) continue;
          const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
          const unsigned char* end = at + header.p_memsz;
          while (end - at >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const unsigned char* name = at + sizeof *note;
            const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
            at = desc + ((note->n_descsz + 3) & ~3u);
            if (at > end) break;
            if (note->n_type != NT_GNU_BUILD_ID || note->n_namesz != 4 ||
                std::memcmp(name, "GNU", 4) != 0)
              continue;
            auto& hex = *static_cast<std::string*>(out);
            for (std::size_t b = 0; b < note->n_descsz; ++b) {
              hex += "0123456789abcdef"[desc[b] >> 4];
              hex += "0123456789abcdef"[desc[b] & 15];
            }
            return 1;
          }
        }
        return 1;  // the program itself comes first; the libraries are not asked
      },
      &stamp);
  return stamp;
}

// The morphology's answers for counting by dictionary form: from the lemma
// index beside the settings where this build made it of the same
// dictionaries, else (and for the few words it leaves to them) from the
// dictionaries' rules. Without the index the dictionaries load on a thread
// of their own while the first texts are read (a word asked for sooner waits
// for them); with it, only when a word needs them.
class DictionaryLemmas final : public engine::LemmaSource {
 public:
  DictionaryLemmas(std::string settingsPath, morph::DictionaryList dictionaries,
                   std::unique_ptr<morph::LemmaIndex> index)
      : settingsPath_(std::move(settingsPath)),
        dictionaries_(std::move(dictionaries)),
        index_(std::move(index)) {
    if (!index_) startLoading();
  }
  std::vector<std::string> lemmasOf(std::string_view word) const override {
    std::vector<std::string> lemmas;
    if (index_ && index_->lemmasOf(word, lemmas)) return lemmas;
    startLoading();
    loaded_.wait();
    return generator_ ? generator_->countingLemmasOf(word) : std::vector<std::string>{};
  }
  // Why the dictionaries could not be loaded, once they are; empty when they
  // were or were not needed.
  std::string error() const {
    if (!started_.load()) return {};
    loaded_.wait();
    return error_.empty() ? error_ : settingsPath_ + ": " + error_;
  }

 private:
  void startLoading() const {
    std::call_once(start_, [this] {
      loaded_ = std::async(std::launch::async, [this] {
                  generator_ = morph::WordFormsGenerator::load(dictionaries_, error_);
                }).share();
      started_ = true;
    });
  }
  const std::string settingsPath_;
  const morph::DictionaryList dictionaries_;
  const std::unique_ptr<morph::LemmaIndex> index_;
  mutable std::unique_ptr<morph::WordFormsGenerator> generator_;  // set by the loading thread
  mutable std::string error_;                                     // set by the loading thread
  mutable std::once_flag start_;
  mutable std::atomic<bool> started_ = false;
  mutable std::shared_future<void> loaded_;  // last: waited for first when freed
};

// The morphology settings: as named, else qsm.ini beside qs (the build's
// layout) or in PREFIX/share/quistrel for qs in PREFIX/libexec/quistrel (the
// installed one); empty when there is none.
std::string findQsmSettings(const std::string& named) {
  if (!named.empty()) return named;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = self.parent_path();
  for (const auto& data : {folder, folder / "../../share/quistrel"}) {
    if (std::filesystem::is_regular_file(data / "qsm.ini", error))
      return (data / "qsm.ini").lexically_normal().string();
  }
  return {};
}

// The options before the project, and the rest of the line.
struct CommandLine {
  std::string dictionaries;
  std::vector<engine::TableRequest> tables;
  std::string command;  // the words after the options joined by single blanks
  std::string error;    // an option that cannot be taken
};

CommandLine readCommandLine(int argc, char** argv) {
  CommandLine line;
  bool perText = false;
  int first = 1;
  constexpr std::string_view kDictionaries = "--dictionaries=";
  for (; first < argc; ++first) {
    const std::string_view option = argv[first];
    if (option == "--per-text") {
      perText = true;
    } else if (option.starts_with(kDictionaries) && first + 1 < argc) {
      line.dictionaries = option.substr(kDictionaries.size());
    } else if (option.starts_with("--csv=") || option.starts_with("--tsv=")) {
      if (option.size() == 6) line.error = std::string(option) + " needs a file name";
      line.tables.push_back(
          {std::string(option.substr(6)),
           {option.starts_with("--csv=") ? engine::TableFormat::Csv : engine::TableFormat::Tsv,
            false}});
    } else {
      break;
    }
  }
  for (engine::TableRequest& table : line.tables) table.layout.perText = perText;
  for (int k = first; k < argc; ++k) {
    if (k > first) line.command += ' ';
    line.command += argv[k];
  }
  return line;
}

// Starts loading the dictionaries, or says why they cannot be.
std::unique_ptr<DictionaryLemmas> loadLemmas(const std::string& named, std::string& error) {
  const std::string path = findQsmSettings(named);
  if (path.empty()) {
    error =
        "counting by dictionary form needs the morphology settings qsm.ini; there is none "
        "beside qs: name it with --dictionaries=PATH";
    return nullptr;
  }
  std::optional<morph::DictionaryList> settings = morph::readQsmSettings(path, error);
  if (!settings) return nullptr;
  // An index that does not fit is passed over: the rules give the same lemmas.
  std::string whyNot;
  std::unique_ptr<morph::LemmaIndex> index =
      morph::LemmaIndex::open(morph::lemmaIndexPathOf(path), *settings,
                              std::filesystem::path(path).parent_path(), buildStamp(), whyNot);
  return std::make_unique<DictionaryLemmas>(path, std::move(*settings), std::move(index));
}

// Writes the lemma index beside the settings (qsm.ini: qsm.lemmas) from
// their dictionaries, for this build, unless the one there fits already.
int makeLemmaIndex(const std::string& named) {
  const std::string path = findQsmSettings(named);
  if (path.empty())
    return fail("no morphology settings qsm.ini beside qs: name it with --dictionaries=PATH");
  std::string error;
  const std::optional<morph::DictionaryList> settings = morph::readQsmSettings(path, error);
  if (!settings) return fail(error);
  const std::string stamp = buildStamp();
  if (stamp.empty()) return fail("this build of qs has no build ID to stamp a lemma index with");
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string target = morph::lemmaIndexPathOf(path).string();
  std::string whyNot;
  if (morph::LemmaIndex::open(target, *settings, folder, stamp, whyNot)) {
    progress("Lemma index " + target + ": up to date");
    return 0;
  }
  const std::unique_ptr<morph::WordFormsGenerator> generator =
      morph::WordFormsGenerator::load(*settings, error);
  if (!generator) return fail(path + ": " + error);
  const std::string bytes =
      morph::compileLemmaIndex(*generator, *settings, folder, stamp,
                               std::max(1u, std::thread::hardware_concurrency()), error);
  if (bytes.empty()) return fail("cannot make the lemma index: " + error);
  if (const io::FileError failure = io::replaceFile(target, bytes, {0666, false}))
    return fail(failure.message);
  progress("Lemma index " + target + ": " + std::to_string(bytes.size() >> 20) + " MB");
  return 0;
}

// The heap of a run.
void settleHeap() {
  // Blocks of a text's reading (read buffers, its item table) are freed and
  // asked for again text after text. Kept in the heap rather than given
  // back to the system, their pages are not faulted in afresh each time:
  // 32,400 -> 23,100 page faults and 0.40 -> 0.36 s CPU over the Russian
  // corpus. The few larger blocks (the posting buffer and batches, the
  // merged table) are mapped apart and go back when freed. One heap for
  // all threads: a heap of each worker's own kept its largest tables long
  // after them (peak over 900 texts 67 -> 46 MB).
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  ::mallopt(M_ARENA_MAX, 1);
}

// Postings beyond a fixed memory go to unnamed files in the working folder.
io::FileError useWorkingFolder(engine::RunRequest& request) {
  request.scratchFolder = workingFolder(temporaryFolder());
  if (const std::optional<std::size_t> memory = postingMemory()) request.postingMemory = *memory;
  return io::makePrivateFolder(request.scratchFolder);
}

std::string startLine(const engine::RunRequest& request, const std::string& projectPath) {
  const bool exclusions = readsExclusions(request.options);
  return "Quistrel tabulation engine " + std::string(QUISTREL_VERSION) + ": " +
         std::to_string(request.inputFiles.size()) + " input texts" +
         (exclusions ? ", " + std::to_string(request.exclusionFiles.size()) + " exclusion texts"
                     : "") +
         ", project " + projectPath;
}

// One line for each text as it is finished.
void reportText(const engine::TextReport& text) {
  std::string line = text.set == engine::TextSet::Input ? "+ " : "- ";
  line += text.path;
  if (text.read)
    line += ": " + std::to_string(text.runningWords) + " words";
  else
    line += ": not read: " + text.error;
  progress(line);
}

std::string doneLine(const char* elapsed, const engine::RunRequest& request,
                     const engine::Tabulation& tabulation) {
  const bool exclusions = readsExclusions(request.options);
  std::size_t inputs = 0;
  for (const engine::TextReport& text : tabulation.texts)
    inputs += text.set == engine::TextSet::Input;
  return "Done in " + std::string(elapsed) + " s: " + std::to_string(tabulation.textsRead[0]) +
         " of " + std::to_string(inputs) + " input texts read" +
         (exclusions ? ", " + std::to_string(tabulation.textsRead[1]) + " of " +
                           std::to_string(tabulation.texts.size() - inputs) + " exclusion texts"
                     : "") +
         "; " + std::to_string(tabulation.runningWords[0]) + " running words; " +
         std::to_string(tabulation.matchingItems) + " items";
}

// Counts the texts, reporting each. Their paths are then the tabulation's:
// a second list of them would only take room while the index is written
// (100,000 texts: 6 MB).
engine::Tabulation countTexts(engine::RunRequest& request) {
  engine::Tabulation tabulation = engine::tabulate(request, reportText);
  engine::releaseMemory(request.inputFiles);
  engine::releaseMemory(request.exclusionFiles);
  return tabulation;
}

// Writes the index's pages and the files of its rows, saying how many pages
// there are; an empty string when everything is written.
std::string writeIndex(const engine::Tabulation& tabulation, const engine::RunRequest& request,
                       const std::string& projectPath, const std::string& outputFile,
                       const std::vector<engine::TableRequest>& tables, std::size_t& pages) {
  engine::IndexSettings settings;
  settings.outputFile = outputFile;
  settings.projectFile = projectPath;
  settings.date = now();
  settings.options = request.options;
  settings.templates = request.templates.size();
  const std::size_t rowsPerPage =
      request.options.TopCount > 0 ? static_cast<std::size_t>(request.options.TopCount) : 0;
  // Both read every row's postings back, each batch once between them: the
  // files of the rows are written on a thread of their own while the index
  // is made. Nothing goes in place until both are written, so a failure of
  // either leaves the earlier index with the rows' files that belong to it.
  engine::PostingShare share(tabulation);
  engine::RowFiles rowFiles;
  std::string rowsError;
  std::thread rowsWriter(
      [&] { rowsError = rowFiles.write(tabulation, outputFile, rowsPerPage, tables, &share); });
  engine::IndexFiles files(outputFile);
  const bool indexed = engine::renderIndex(tabulation, settings, files, &share);
  rowsWriter.join();
  if (!indexed || (rowsError.empty() && !files.putPagesInPlace()))
    return "cannot write the index " + files.failedPage() + ": " + files.error();
  if (!rowsError.empty()) return rowsError;
  pages = files.pagesWritten();
  return rowFiles.commit();
}

}  // namespace

int main(int argc, char** argv) {
  // Stop in the program asks the engine to end: no half-written page may stay.
  io::removeTemporariesWhenAskedToEnd();
  ::signal(SIGPIPE, SIG_IGN);  // a closed pipe must not cost the index
  const CommandLine line = readCommandLine(argc, argv);
  if (!line.error.empty()) {
    std::fprintf(stderr, "qs: %s; see qs --help\r\n", line.error.c_str());
    return 2;
  }
  const std::string& command = line.command;
  const std::string& dictionaries = line.dictionaries;
  const std::vector<engine::TableRequest>& tables = line.tables;
  if (command == "--help" || command == "-h") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("qs (Quistrel) %s\n", QUISTREL_VERSION);
    return 0;
  }
  // Made by threads that all allocate: the heap of one arena would have
  // them take turns.
  if (command == "--make-lemma-index") return makeLemmaIndex(dictionaries);
  settleHeap();
  if (!command.starts_with("@@") || command.size() == 2) {
    std::fprintf(stderr,
                 "qs: expected \"@@\" followed by the path of a project file; see qs --help\r\n");
    return 2;
  }
  const std::string projectPath = command.substr(2);

  std::string error;
  std::optional<engine::RunRequest> read = engine::readRunRequest(projectPath, error);
  if (!read) return fail("cannot read the project file " + projectPath + ": " + error);
  engine::RunRequest& request = *read;
  const std::string outputFile = indexPath(request.options, temporaryFolder());
  std::unique_ptr<DictionaryLemmas> lemmas;
  if (engine::countsByDictionaryForm(request.options)) {
    lemmas = loadLemmas(dictionaries, error);
    if (!lemmas) return fail("cannot count by dictionary form: " + error);
    request.lemmas = lemmas.get();
  }
  if (const io::FileError failure = useWorkingFolder(request))
    return fail("the working folder cannot be used: " + failure.message);

  progress(startLine(request, projectPath));
  const auto started = std::chrono::steady_clock::now();
  engine::Tabulation tabulation = countTexts(request);
  if (!tabulation.error.empty())
    return fail("cannot keep the texts of the items: " + tabulation.error);
  if (const std::string failure = lemmas ? lemmas->error() : ""; !failure.empty())
    return fail("cannot count by dictionary form: " + failure);
  for (const std::string& note : tabulation.notes) progress("Note: " + note);

  std::size_t pages = 0;
  if (const std::string failure =
          writeIndex(tabulation, request, projectPath, outputFile, tables, pages);
      !failure.empty())
    return fail(failure);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f", seconds);
  progress(doneLine(elapsed, request, tabulation));
  progress("Index written to " + outputFile +
           (pages > 1 ? " and " + std::to_string(pages - 1) + " further pages" : ""));
  // Freeing the dictionaries entry by entry takes 0.15 s; the system takes
  // the memory back at once.
  if (lemmas) std::exit(0);
  return 0;
}
