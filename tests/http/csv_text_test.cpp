/*
 * Checks csvRecord: cells join with commas and end in CRLF. Only a cell holding a comma, quote, CR
 * or LF is quoted, with its quotes doubled. Spaces and empty cells stay bare.
 */
#include <gtest/gtest.h>

#include "http/csv_text.h"

using velmo::csvRecord;

TEST(CsvRecord, QuotesOnlyTheCellsThatWouldSplitAndDoublesTheirQuotes) {
    const struct {
        std::vector<std::string> cells;
        std::string record;
    } cases[] = {
        {{"1", "小明", "男"}, "1,小明,男\r\n"},
        {{"a,b"}, "\"a,b\"\r\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        {{"two\nlines", "cr\rhere"}, "\"two\nlines\",\"cr\rhere\"\r\n"},
        {{"", "", ""}, ",,\r\n"},
        {{" spaced "}, " spaced \r\n"},
        {{}, "\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(csvRecord(c.cells), c.record);
}
