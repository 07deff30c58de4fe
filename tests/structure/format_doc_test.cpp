// docs/format.md is what an independent reader is written from: every byte
// layout it gives must be the records' own, field by field.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "archive/format/archive_header.h"
#include "archive/format/catalogue_records.h"
#include "archive/format/container_records.h"
#include "archive/format/descriptor_records.h"
#include "archive/format/file_entry_records.h"
#include "archive/format/packed_index_records.h"
#include "archive/format/volume_records.h"

namespace {

// Compares two sets of record layouts, keyed by record name: one taken from the structs with
// sizeof and offsetof, the other parsed from the Markdown tables of the format document. The
// parser goes line by line, remembering which record was last announced and whether it is inside
// that record's table. The test then walks the code's set and looks each record up in the
// document's, so a record described only in the document is not compared.
struct Field {
  std::string name;
  size_t offset;
  size_t size;
};

// Fields stand in table order, and the test compares them by position. The size starts at 0
// because the parser creates a record by name first and fills it in afterwards.
struct Record {
  size_t size = 0;
  std::vector<Field> fields;
};

// The member's own spelling becomes the field name, so the document must use exactly that name. An
// array counts as one field of its full size.
#define TARN_FIELD(R, f) Field{#f, offsetof(R, f), sizeof(R::f)}

// The lists are kept by hand, in order of offset. A field added to a struct has to be added here
// as well as to the document, since nothing finds it by itself.
std::map<std::string, Record> RecordsInCode() {
  std::map<std::string, Record> records;
  records["RDA_HEADER"] = {sizeof(RDA_HEADER),
                           {TARN_FIELD(RDA_HEADER, dwSignature), TARN_FIELD(RDA_HEADER, dwVersion),
                            TARN_FIELD(RDA_HEADER, dwFirstBlock), TARN_FIELD(RDA_HEADER, dwReserved),
                            TARN_FIELD(RDA_HEADER, dwFormat)}};
  records["RDA_DIRECTORY_BLOCK"] = {sizeof(RDA_DIRECTORY_BLOCK),
                                    {TARN_FIELD(RDA_DIRECTORY_BLOCK, dwSignature),
                                     TARN_FIELD(RDA_DIRECTORY_BLOCK, dwNextBlock),
                                     TARN_FIELD(RDA_DIRECTORY_BLOCK, dwReserved),
                                     TARN_FIELD(RDA_DIRECTORY_BLOCK, aEntries)}};
  // One element of aEntries above: the block's table gives the array a single row, and the layout
  // inside an element is checked here.
  records["RDA_DIRECTORY_ENTRY"] = {
      sizeof(RDA_DIRECTORY_ENTRY),
      {TARN_FIELD(RDA_DIRECTORY_ENTRY, szName), TARN_FIELD(RDA_DIRECTORY_ENTRY, dwSize),
       TARN_FIELD(RDA_DIRECTORY_ENTRY, dwReserved1), TARN_FIELD(RDA_DIRECTORY_ENTRY, wReserved2),
       TARN_FIELD(RDA_DIRECTORY_ENTRY, wKind), TARN_FIELD(RDA_DIRECTORY_ENTRY, dwDataOffset),
       TARN_FIELD(RDA_DIRECTORY_ENTRY, dwReserved3)}};
  records["VOLUME_HEADER"] = {sizeof(VOLUME_HEADER),
                              {TARN_FIELD(VOLUME_HEADER, wSignature), TARN_FIELD(VOLUME_HEADER, dwSetId),
                               TARN_FIELD(VOLUME_HEADER, wVolume), TARN_FIELD(VOLUME_HEADER, dwVolumeSize)}};
  records["ARCHIVE_HEADER"] = {
      sizeof(ARCHIVE_HEADER),
      {TARN_FIELD(ARCHIVE_HEADER, dwSignature), TARN_FIELD(ARCHIVE_HEADER, dwFlags),
       TARN_FIELD(ARCHIVE_HEADER, dwReserved), TARN_FIELD(ARCHIVE_HEADER, dwVersionMajor),
       TARN_FIELD(ARCHIVE_HEADER, dwVersionMinor), TARN_FIELD(ARCHIVE_HEADER, szAppName),
       TARN_FIELD(ARCHIVE_HEADER, szAppParameters), TARN_FIELD(ARCHIVE_HEADER, szExtractFolder),
       TARN_FIELD(ARCHIVE_HEADER, dwVolumeSize), TARN_FIELD(ARCHIVE_HEADER, abReserved),
       TARN_FIELD(ARCHIVE_HEADER, szVolumeSetName), TARN_FIELD(ARCHIVE_HEADER, szMessage)}};
  records["SUB_HEADER"] = {sizeof(SUB_HEADER),
                           {TARN_FIELD(SUB_HEADER, abReserved), TARN_FIELD(SUB_HEADER, dwBlockCount),
                            TARN_FIELD(SUB_HEADER, llLastBlockPosition), TARN_FIELD(SUB_HEADER, llDataEnd),
                            TARN_FIELD(SUB_HEADER, dwLastBlockUsed), TARN_FIELD(SUB_HEADER, dwLastBlockIndex)}};
  records["DESCRIPTOR_BLOCK_HEADER"] = {
      sizeof(DESCRIPTOR_BLOCK_HEADER),
      {TARN_FIELD(DESCRIPTOR_BLOCK_HEADER, abReserved), TARN_FIELD(DESCRIPTOR_BLOCK_HEADER, llNextBlock),
       TARN_FIELD(DESCRIPTOR_BLOCK_HEADER, bUsed)}};
  records["DESCRIPTOR"] = {sizeof(DESCRIPTOR),
                           {TARN_FIELD(DESCRIPTOR, abReserved), TARN_FIELD(DESCRIPTOR, dwType),
                            TARN_FIELD(DESCRIPTOR, dwDataSize), TARN_FIELD(DESCRIPTOR, llDataPosition)}};
  // Each time is one row of its full size, not two rows for its low and high halves.
  records["LONG_FILE_DATA"] = {
      sizeof(LONG_FILE_DATA),
      {TARN_FIELD(LONG_FILE_DATA, dwFileAttributes), TARN_FIELD(LONG_FILE_DATA, dwReserved),
       TARN_FIELD(LONG_FILE_DATA, ftCreationTime), TARN_FIELD(LONG_FILE_DATA, ftLastAccessTime),
       TARN_FIELD(LONG_FILE_DATA, ftLastWriteTime), TARN_FIELD(LONG_FILE_DATA, dwFileSize),
       TARN_FIELD(LONG_FILE_DATA, szFileName)}};
  records["CATALOGUE_HEADER"] = {
      sizeof(CATALOGUE_HEADER),
      {TARN_FIELD(CATALOGUE_HEADER, dwMagic), TARN_FIELD(CATALOGUE_HEADER, dwEntryCount),
       TARN_FIELD(CATALOGUE_HEADER, dwTableSize), TARN_FIELD(CATALOGUE_HEADER, dwReserved)}};
  records["PACKED_INDEX_HEADER"] = {
      sizeof(PACKED_INDEX_HEADER),
      {TARN_FIELD(PACKED_INDEX_HEADER, dwMagic), TARN_FIELD(PACKED_INDEX_HEADER, dwBlockCount),
       TARN_FIELD(PACKED_INDEX_HEADER, dwCatalogueSize), TARN_FIELD(PACKED_INDEX_HEADER, dwPackedSize), TARN_FIELD(PACKED_INDEX_HEADER, dwUnpackedSize),
       TARN_FIELD(PACKED_INDEX_HEADER, dwCoding), TARN_FIELD(PACKED_INDEX_HEADER, abProperties),
       TARN_FIELD(PACKED_INDEX_HEADER, abReserved), TARN_FIELD(PACKED_INDEX_HEADER, dwChecksum)}};
  records["DATA_BLOCK_HEADER"] = {
      sizeof(DATA_BLOCK_HEADER),
      {TARN_FIELD(DATA_BLOCK_HEADER, dwMagic), TARN_FIELD(DATA_BLOCK_HEADER, dwCompressed),
       TARN_FIELD(DATA_BLOCK_HEADER, dwStoredSize), TARN_FIELD(DATA_BLOCK_HEADER, dwReserved)}};
  return records;
}

#undef TARN_FIELD

// Splits a table row at its bars and trims spaces and backticks, so "| 4 | 4 | `dwFlags` |" gives
// 4, 4 and dwFlags. Nothing is added after a bar that ends the line.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream in(row);
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) {
    const size_t first = cell.find_first_not_of(" `");
    const size_t last = cell.find_last_not_of(" `");
    // A blank cell stays as an empty string, which keeps later cells in their columns; calling
    // substr with npos would throw.
    cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
  }
  return cells;
}

// Every "`NAME`, N bytes" line followed by an Offset | Size | Field table:
// the size it states and the rows of its table.
std::map<std::string, Record> RecordsInDoc(std::istream& doc) {
  static const std::regex kTitle("`([A-Z_]+)`, ([0-9]+) bytes");
  std::map<std::string, Record> records;
  std::string line;
  // Names the record that the next table belongs to; while it is empty, tables are skipped.
  std::string current;
  bool inTable = false;
  bool paragraphEnded = false;  // the title's paragraph may run on over lines
  while (std::getline(doc, line)) {
    std::smatch match;
    if (line.empty() || line[0] != '|') {
      inTable = false;
      // The title is tested first, so a new one takes over at once. A blank line only ends its
      // paragraph, and the table may still follow; it is other text after that blank line that
      // drops the record, so a later table is not credited to it.
      if (std::regex_search(line, match, kTitle)) {
        current = match[1];
        // The record exists from its title on. A title without a table therefore fails on the
        // number of fields, not as a missing layout.
        records[current].size = std::stoul(match[2]);
        paragraphEnded = false;
      } else if (line.empty()) {
        paragraphEnded = true;
      } else if (paragraphEnded) {
        current.clear();
      }
      continue;
    }
    if (current.empty()) continue;
    const std::vector<std::string> cells = Cells(line);
    if (!inTable) {
      // The first row decides: unless it begins with these three headings, the table is of another
      // kind and its remaining rows are skipped. Further columns are allowed and ignored.
      inTable = cells.size() >= 3 && cells[0] == "Offset" && cells[1] == "Size" && cells[2] == "Field";
      if (!inTable) current.clear();
      continue;
    }
    if (cells[0].find_first_not_of("-") == std::string::npos) continue;  // the rule under the header
    // The columns run offset, size, name, while Field takes the name first. Numbers are decimal,
    // and a cell that does not start with one makes stoul throw, which fails the test.
    records[current].fields.push_back(Field{cells[2], std::stoul(cells[0]), std::stoul(cells[1])});
  }
  return records;
}

TEST(FormatDoc, EveryRecordLayoutIsTheCodesOwn) {
  std::ifstream file(TARN_FORMAT_DOC);
  ASSERT_TRUE(file) << TARN_FORMAT_DOC;
  const std::map<std::string, Record> documented = RecordsInDoc(file);
  for (const auto& [name, record] : RecordsInCode()) {
    const auto found = documented.find(name);
    // ASSERT, because found is dereferenced next.
    ASSERT_NE(found, documented.end()) << name << " has no layout table";
    const Record& doc = found->second;
    EXPECT_EQ(doc.size, record.size) << name;
    // The counts must agree before the loop, which uses one index for both lists. A wrong total
    // size above is only noted, so the rows are still compared.
    ASSERT_EQ(doc.fields.size(), record.fields.size()) << name;
    for (size_t i = 0; i < record.fields.size(); ++i) {
      EXPECT_EQ(doc.fields[i].name, record.fields[i].name) << name << " row " << i;
      EXPECT_EQ(doc.fields[i].offset, record.fields[i].offset) << name << "." << record.fields[i].name;
      EXPECT_EQ(doc.fields[i].size, record.fields[i].size) << name << "." << record.fields[i].name;
    }
  }
}

}  // namespace
