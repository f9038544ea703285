#pragma once

// Grows or shrinks a shown dialog's content box to what its content needs now (a field's message that wrapped
// onto more lines, fields shown or hidden), up to the most the window allows; only beyond that does it scroll.

namespace korvel::widgets {
class CommonDialog;
}

namespace korvel::settings {

void fitDialogToContent(widgets::CommonDialog& dialog);

} // namespace korvel::settings
