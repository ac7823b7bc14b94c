// The service ends a web session at any moment: the phone logs it out,
// another login takes it over, or its cookies stop being valid. Its replies
// then carry one of these codes (synccheck's retcode, a JSON reply's
// BaseResponse.Ret), and nothing more can be done in that session.
#pragma once

#include <string_view>

#include "text/text_ops.h"

namespace velmo {

bool isSessionEndCode(int code);
// The same for a synccheck retcode's text.
bool isSessionEndCode(std::string_view retcode);
// Why the session ended, and that a new QR login is needed, for the status bar.
Text sessionEndText(int code);

}  // namespace velmo
