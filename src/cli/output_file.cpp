/*
 * Sends an output file's bytes to standard output when named "-", otherwise hands them to
 * replaceTextFile and reports any failure as "name: reason" on standard error.
 */
#include "cli/output_file.h"

#include "cli/terminal_output.h"
#include "core/save_failure.h"
#include "text/code_pages.h"
#include "text/text_files.h"

namespace velmo {

bool writeOutputFile(const std::string& name, std::string_view bytes, TerminalOutput& output) {
    if (name == "-") {
        output.data(bytes);
        return true;
    }
    const std::error_code error = replaceTextFile(name, bytes);
    if (error) output.error(name + ": " + toUtf8(saveFailureText(error)));
    return !error;
}

}  // namespace velmo
