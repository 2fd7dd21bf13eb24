/*
 * Builds and opens a memory-mapped file that holds, for each word a generator can lemmatize, its
 * lemmas. compileLemmaIndex describes the sources (stamp, settings, file paths and sizes), stamps
 * each file with its modification time and content hash, and asks the generator for every word's
 * lemmas on several threads. It then lays out an open-addressing table, shared lemma lists and one
 * block of text. LemmaIndex::open maps the file, checks its header and total size, compares the
 * stored description with one rebuilt from the current settings, and rehashes only those files
 * whose times have changed. find and read then probe the mapped bytes with bounds checks, and
 * lemmasOf falls back from a title-case word to its lower case.
 */
#include "core/morph/lemma_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <map>

#include <unicode/uchar.h>

#include "core/morph/affix_rules.h"
#include "core/text/codepage.h"

namespace quistrel::morph {

namespace {

// The file: a Header, the sources' description, a FileStamp for each file
// it names (from 8-byte alignment), the slots of an open-addressing table
// by FormHash of the word, the lemma references ((offset, length) pairs into
// the text), and the text of the words and lemmas.
constexpr char kMagic[8] = {'Q', 'S', 'L', 'E', 'M', 'M', 'A', '1'};
// Written in the machine's own byte order: a file made on a machine of the other order reads a
// different value and is refused.
constexpr std::uint32_t kByteOrder = 0x01020304;

struct Header {
  char magic[8];
  std::uint32_t byteOrder;
  std::uint32_t sourcesSize;
  std::uint32_t fileCount;
  // A power of two lets hash & (slotCount - 1) pick the slot.
  std::uint32_t slotCount;  // a power of two
  std::uint32_t lemmaRefCount;
  std::uint32_t textSize;
};

struct FileStamp {
  std::int64_t modifiedNs;
  std::uint64_t contentHash;
};

constexpr std::uint32_t kEmptySlot = UINT32_MAX;

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
std::size_t alignedTo8(std::size_t size) { return (size + 7) & ~std::size_t{7}; }

// A word with its first letter in title case, as a run asks for a name.
std::string titled(std::string_view word) {
  if (word.empty()) return {};
  std::size_t rest = 0;
  // Only the first code point is converted with ICU's u_totitle; the rest is copied as it is, so
  // "élan" gives "Élan".
  const char32_t first = decodeUtf8(word, rest);
  std::string out;
  appendUtf8(out, static_cast<char32_t>(u_totitle(static_cast<UChar32>(first))));
  out.append(word.substr(rest));
  return out;
}

// Every file the settings name, in order.
std::vector<std::filesystem::path> filesOf(const DictionaryList& dictionaries) {
  std::vector<std::filesystem::path> files;
  for (const DictionaryFiles& dictionary : dictionaries) {
    files.push_back(dictionary.aff);
    files.push_back(dictionary.dic);
    for (const IrregularFile& file : dictionary.irregular) files.push_back(file.path);
    for (const std::filesystem::path& path : dictionary.notForms) files.push_back(path);
    for (const WordClassFile& file : dictionary.wordClasses) files.push_back(file.path);
  }
  return files;
}

void appendField(std::string& out, std::string_view field) {
  // Each field is prefixed by its length, so fields holding ':' or newlines cannot run into one
  // another: "ab" becomes "2:ab\n".
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += '\n';
}

// A path as the description names it: relative to the settings' folder when
// inside it, so that the index moves with the settings and their lists.
std::string describedPath(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path normal = path.lexically_normal();
  const std::filesystem::path relative = normal.lexically_relative(folder.lexically_normal());
  // A relative path not starting with ".." lies inside the folder: with folder /s, "/s/en/a.dic"
  // becomes "./en/a.dic", while "/usr/x.aff" gives "../usr/x.aff" and is kept as "/usr/x.aff". An
  // empty result, as for paths with different roots, also keeps the full path.
  if (!relative.empty() && *relative.begin() != "..") return "./" + relative.string();
  return normal.string();
}

std::string describedClass(std::optional<WordClass> wordClass) {
  return wordClass ? std::to_string(static_cast<int>(*wordClass)) : "-";
}

// What an index is made from, but for the files' times and content: the
// stamp, every setting and each file's size. `stats` receives each file's
// state; false with `error` when one cannot be read.
bool describeSources(const DictionaryList& dictionaries, const std::filesystem::path& folder,
                     std::string_view stamp, std::string& description,
                     std::vector<struct stat>& stats, std::string& error) {
  description.clear();
  appendField(description, stamp);
  for (const DictionaryFiles& dictionary : dictionaries) {
    appendField(description, dictionary.name);
    // "=" followed by the flags tells given flags apart from none ("*"), even when the given list
    // is empty.
    appendField(description, dictionary.inflectionFlags ? "=" + *dictionary.inflectionFlags : "*");
    for (const IrregularFile& file : dictionary.irregular)
      appendField(description, "irregular " + describedClass(file.wordClass));
    // Only the number of these lists is described here; their paths and sizes follow with the
    // other files.
    appendField(description, "not forms " + std::to_string(dictionary.notForms.size()));
    for (const WordClassFile& file : dictionary.wordClasses)
      appendField(description, "class " + describedClass(file.wordClass));
  }
  stats.clear();
  for (const std::filesystem::path& path : filesOf(dictionaries)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error = "cannot read " + path.string() + ": " +
              (errno != 0 ? std::strerror(errno) : "not a regular file");
      return false;
    }
    // The size goes into the description, so a changed size makes open refuse the index without
    // hashing any content.
    appendField(description, describedPath(path, folder));
    appendField(description, std::to_string(st.st_size));
    stats.push_back(st);
  }
  return true;
}

std::int64_t modifiedNs(const struct stat& st) {
  // The modification time in nanoseconds, compared for equality by open.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A hash of a file's bytes, eight at a time.
bool contentHash(const std::filesystem::path& path, std::uint64_t& hash) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  hash = FormHash::kStart;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    std::size_t at = 0;
    // Each full 8-byte word is mixed in by a multiply and a shift; only the bytes left over at the
    // end of a read go through FormHash::extend. The 65536-byte buffer is a multiple of 8, so only
    // the last read leaves such bytes, and the hash does not depend on how reads split the file.
    for (; at + 8 <= got; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, buffer.data() + at, 8);
      hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
      hash ^= hash >> 29;
    }
    hash = FormHash::extend(hash, std::string_view(buffer.data() + at, got - at));
  }
  // True only when reading stopped at the end of the file rather than on an error.
  return in.eof();
}

struct Answer {
  std::string word;
  std::vector<std::string> lemmas;
};

// The words with lemmas, in lower case, and titled where that gives other
// lemmas (none, or those of a name), in the order of wordsWithLemmas().
std::vector<Answer> answersOf(const WordFormsGenerator& generator, unsigned threads) {
  const std::vector<std::string> words = generator.wordsWithLemmas();
  constexpr std::size_t kBlock = 4096;
  // Words are split into blocks of 4096; 10000 words give 3 blocks. Threads take blocks from the
  // shared atomic counter, and each block's answers are written by the thread that took it, so no
  // lock is needed.
  std::vector<std::vector<Answer>> blocks((words.size() + kBlock - 1) / kBlock);
  std::atomic<std::size_t> next = 0;
  const auto answerBlocks = [&] {
    for (std::size_t block; (block = next++) < blocks.size();) {
      const std::size_t end = std::min(words.size(), (block + 1) * kBlock);
      for (std::size_t k = block * kBlock; k < end; ++k) {
        const std::string& word = words[k];
        // keyLength in a slot is 16 bits, so longer words are left out; find refuses them the same
        // way.
        if (word.empty() || word.size() > UINT16_MAX) continue;
        std::vector<std::string> lemmas = generator.countingLemmasOf(word);
        // The title-case spelling is stored only when its lemmas differ from the lower-case ones,
        // even when it has none; otherwise lemmasOf finds them through the lower case.
        if (std::string name = titled(word); name != word) {
          std::vector<std::string> ofName = generator.countingLemmasOf(name);
          if (ofName != lemmas) blocks[block].push_back({std::move(name), std::move(ofName)});
        }
        // A lower-case word without lemmas is not stored, and lemmasOf reads a lower-case miss as
        // no lemmas.
        if (!lemmas.empty()) blocks[block].push_back({word, std::move(lemmas)});
      }
    }
  };
  std::vector<std::future<void>> helpers;
  // The calling thread works too, so threads of 0 or 1 start no helpers.
  for (unsigned helper = 1; helper < threads; ++helper)
    helpers.push_back(std::async(std::launch::async, answerBlocks));
  answerBlocks();
  for (auto& helper : helpers) helper.get();
  std::vector<Answer> answers;
  // Blocks are joined in order, so the answers follow wordsWithLemmas() whatever the number of
  // threads.
  for (std::vector<Answer>& block : blocks)
    std::move(block.begin(), block.end(), std::back_inserter(answers));
  return answers;
}

template <typename T>
void appendRaw(std::string& out, const T& value) {
  // The value's bytes are copied as they lie in memory, padding included; open reads them back
  // with memcpy on the same layout.
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

struct LemmaIndex::Slot {
  // Lets most wrong slots be rejected without reading the text.
  std::uint32_t tag;  // the upper half of the word's hash
  std::uint32_t key;  // the word's offset in the text; kEmptySlot: none
  std::uint16_t keyLength;
  std::uint16_t lemmaCount;
  std::uint32_t firstLemma;  // in the lemma references
};

std::filesystem::path lemmaIndexPathOf(const std::filesystem::path& settingsPath) {
  std::filesystem::path path = settingsPath;
  // Only the extension changes: "a/b.conf" gives "a/b.lemmas".
  return path.replace_extension(".lemmas");
}

std::string compileLemmaIndex(const WordFormsGenerator& generator,
                              const DictionaryList& dictionaries,
                              const std::filesystem::path& folder, std::string_view stamp,
                              unsigned threads, std::string& error) {
  std::string sources;
  std::vector<struct stat> stats;
  if (!describeSources(dictionaries, folder, stamp, sources, stats, error)) return {};
  const std::vector<std::filesystem::path> files = filesOf(dictionaries);
  std::vector<FileStamp> fileStamps;
  for (std::size_t k = 0; k < files.size(); ++k) {
    // The stats gathered while describing the sources give the times, in the same order as
    // filesOf, so k indexes both.
    FileStamp file{modifiedNs(stats[k]), 0};
    if (!contentHash(files[k], file.contentHash)) {
      error = "cannot read " + files[k].string();
      return {};
    }
    fileStamps.push_back(file);
  }
  const std::vector<Answer> answers = answersOf(generator, threads);
  std::uint32_t slotCount = 16;
  while (slotCount < answers.size() + answers.size() / 4) slotCount *= 2;
  std::vector<LemmaIndex::Slot> slots(slotCount, LemmaIndex::Slot{0, kEmptySlot, 0, 0, 0});
  std::string text;
  std::vector<std::uint32_t> lemmaRefs;
  std::map<std::string, std::uint32_t, std::less<>> lemmaTexts;  // offset of each lemma
  std::map<std::vector<std::string>, std::uint32_t> lemmaLists;  // first reference of each list
  for (const Answer& answer : answers) {
    // Identical lemma lists are stored once; emplace returns the existing entry with its first
    // reference, counted in (offset, length) pairs.
    auto [list, added] = lemmaLists.emplace(answer.lemmas, lemmaRefs.size() / 2);
    if (added) {
      for (const std::string& lemma : answer.lemmas) {
        // Each distinct lemma's text is stored once, and every list refers to it by offset.
        auto [place, isNew] = lemmaTexts.emplace(lemma, text.size());
        if (isNew) text += lemma;
        lemmaRefs.push_back(place->second);
        lemmaRefs.push_back(static_cast<std::uint32_t>(lemma.size()));
      }
    }
    const std::uint64_t hash = FormHash::of(answer.word);
    // Linear probing starts at the low 32 bits of the hash; the high 32 bits become the tag.
    std::uint32_t at = static_cast<std::uint32_t>(hash) & (slotCount - 1);
    while (slots[at].key != kEmptySlot) at = (at + 1) & (slotCount - 1);
    slots[at] = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(text.size()),
                 static_cast<std::uint16_t>(answer.word.size()),
                 static_cast<std::uint16_t>(answer.lemmas.size()), list->second};
    text += answer.word;
    if (text.size() >= UINT32_MAX || answer.lemmas.size() > UINT16_MAX) {
      error = "the dictionaries hold too many words for an index";
      return {};
    }
  }
  // The magic field is left zero by the initializer and overwritten with kMagic once the header's
  // bytes are in `out`.
  const Header header{{},
                      kByteOrder,
                      static_cast<std::uint32_t>(sources.size()),
                      static_cast<std::uint32_t>(fileStamps.size()),
                      slotCount,
                      static_cast<std::uint32_t>(lemmaRefs.size() / 2),
                      static_cast<std::uint32_t>(text.size())};
  std::string out;
  appendRaw(out, header);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  out += sources;
  // Padding to 8 keeps the stamps, 16-byte slots and 4-byte references aligned within the
  // page-aligned mapping.
  out.resize(alignedTo8(out.size()), '\0');
  for (const FileStamp& file : fileStamps) appendRaw(out, file);
  out.append(reinterpret_cast<const char*>(slots.data()), slots.size() * sizeof slots.front());
  out.append(reinterpret_cast<const char*>(lemmaRefs.data()),
             lemmaRefs.size() * sizeof(std::uint32_t));
  out += text;
  return out;
}

LemmaIndex::LemmaIndex(const unsigned char* data, std::size_t size) : map_(data), mapSize_(size) {}

LemmaIndex::~LemmaIndex() { ::munmap(const_cast<unsigned char*>(map_), mapSize_); }

namespace {

// The file's bytes mapped, or null with `whyNot`.
const unsigned char* mapFile(const std::filesystem::path& path, std::size_t& size,
                             std::string& whyNot) {
  // O_NONBLOCK keeps the open of a FIFO or device from waiting; such files are then refused as not
  // regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    whyNot = "cannot open " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  void* data = MAP_FAILED;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) < sizeof(Header)) {
    whyNot = path.string() + " is no lemma index";
  } else {
    size = static_cast<std::size_t>(st.st_size);
    data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) whyNot = "cannot map " + path.string() + ": " + std::strerror(errno);
  }
  ::close(fd);
  return data == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(data);
}

}  // namespace

std::unique_ptr<LemmaIndex> LemmaIndex::open(const std::filesystem::path& path,
                                             const DictionaryList& dictionaries,
                                             const std::filesystem::path& folder,
                                             std::string_view stamp, std::string& whyNot) {
  std::size_t size = 0;
  const unsigned char* data = mapFile(path, size, whyNot);
  if (!data) return nullptr;
  // From here the index owns the mapping, and its destructor unmaps it on every early return.
  std::unique_ptr<LemmaIndex> index(new LemmaIndex(data, size));
  Header header;
  std::memcpy(&header, data, sizeof header);
  // The section offsets are computed in 64 bits from the header, as compileLemmaIndex lays them
  // out; each lemma reference takes 8 bytes, two uint32 values.
  const std::size_t stampsAt = alignedTo8(sizeof header + std::uint64_t{header.sourcesSize});
  const std::size_t slotsAt = stampsAt + std::uint64_t{header.fileCount} * sizeof(FileStamp);
  const std::size_t refsAt = slotsAt + std::uint64_t{header.slotCount} * sizeof(Slot);
  const std::size_t textAt = refsAt + std::uint64_t{header.lemmaRefCount} * 8;
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.byteOrder != kByteOrder ||
      header.slotCount == 0 || (header.slotCount & (header.slotCount - 1)) != 0 ||
      textAt + header.textSize != size) {
    whyNot = path.string() + " is no lemma index of this program, or is damaged";
    return nullptr;
  }
  std::string expected;
  std::vector<struct stat> stats;
  if (!describeSources(dictionaries, folder, stamp, expected, stats, whyNot)) return nullptr;
  const std::string_view sources(reinterpret_cast<const char*>(data) + sizeof header,
                                 header.sourcesSize);
  // Any change to the stamp, the settings, the paths or the sizes makes the two descriptions
  // differ.
  if (sources != expected || header.fileCount != stats.size()) {
    whyNot = path.string() + " was made from other dictionaries or settings, or by another build";
    return nullptr;
  }
  const std::vector<std::filesystem::path> files = filesOf(dictionaries);
  for (std::size_t k = 0; k < files.size(); ++k) {
    FileStamp made;
    std::memcpy(&made, data + stampsAt + k * sizeof made, sizeof made);
    std::uint64_t hash = 0;
    // Content is rehashed only when a file's time has moved, so a file touched without a change
    // still passes.
    if (made.modifiedNs != modifiedNs(stats[k]) &&
        (!contentHash(files[k], hash) || hash != made.contentHash)) {
      whyNot = path.string() + " was made before " + files[k].string() + " changed";
      return nullptr;
    }
  }
  // These point into the mapping and stay valid as long as the index lives.
  index->slots_ = reinterpret_cast<const Slot*>(data + slotsAt);
  index->slotMask_ = header.slotCount - 1;
  index->lemmaRefs_ = reinterpret_cast<const std::uint32_t*>(data + refsAt);
  index->lemmaRefCount_ = header.lemmaRefCount;
  index->text_ = std::string_view(reinterpret_cast<const char*>(data) + textAt, header.textSize);
  return index;
}

const LemmaIndex::Slot* LemmaIndex::find(std::string_view word) const {
  if (word.empty() || word.size() > UINT16_MAX) return nullptr;
  const std::uint64_t hash = FormHash::of(word);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::uint32_t at = static_cast<std::uint32_t>(hash) & slotMask_;
  // A damaged table may have no empty slot: each is looked at once at most.
  for (std::uint32_t tried = 0; tried <= slotMask_; ++tried, at = (at + 1) & slotMask_) {
    const Slot& slot = slots_[at];
    if (slot.key == kEmptySlot) return nullptr;
    if (slot.tag == tag && slot.keyLength == word.size() && slot.key <= text_.size() &&
        text_.size() - slot.key >= word.size() && text_.substr(slot.key, word.size()) == word)
      return &slot;
  }
  return nullptr;
}

bool LemmaIndex::read(const Slot& slot, std::vector<std::string>& lemmas) const {
  lemmas.clear();
  // Written as subtractions so no sum can overflow; the list must lie within the references.
  if (slot.firstLemma > lemmaRefCount_ || lemmaRefCount_ - slot.firstLemma < slot.lemmaCount)
    return false;
  for (std::size_t k = 0; k < slot.lemmaCount; ++k) {
    const std::uint32_t offset = lemmaRefs_[2 * (slot.firstLemma + k)];
    const std::uint32_t length = lemmaRefs_[2 * (slot.firstLemma + k) + 1];
    if (offset > text_.size() || text_.size() - offset < length) return false;
    lemmas.emplace_back(text_.substr(offset, length));
  }
  return true;
}

// A word in lower case that the table does not hold has no lemmas; a
// capitalized one, those of its lower case.
bool LemmaIndex::lemmasOf(std::string_view word, std::vector<std::string>& lemmas) const {
  // "Dog", when not stored, is title case of "dog" and takes its lemmas, or none when "dog" is not
  // stored either; "DOG" is no such title case, and false says the index cannot answer for it.
  if (const Slot* slot = find(word)) return read(*slot, lemmas);
  lemmas.clear();
  const std::string lower = lowerCased(word);
  if (lower == word) return true;
  if (word != titled(lower)) return false;
  const Slot* slot = find(lower);
  return !slot || read(*slot, lemmas);
}

}  // namespace quistrel::morph
