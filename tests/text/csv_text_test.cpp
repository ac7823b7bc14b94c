/*
 * Checks that csvRecord ends each record with CR LF, quotes only cells holding a comma, quote, CR
 * or LF, and puts an apostrophe before cells a spreadsheet would read as a formula.
 */
#include <gtest/gtest.h>

#include "text/csv_text.h"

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
        // What a spreadsheet would run as a formula is kept as text.
        {{"=cmd|'/c calc'!A1", "+1", "-2", "@SUM(A1)", "\tx", "\rx", "a=b", "1-2"},
         "'=cmd|'/c calc'!A1,'+1,'-2,'@SUM(A1),'\tx,\"'\rx\",a=b,1-2\r\n"},
        {{"=\"x\",y"}, "\"'=\"\"x\"\",y\"\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(csvRecord(c.cells), c.record);
}
