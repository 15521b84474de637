#pragma once

// Registers the six built-in font files and maps the families the interface and the PDF ask for
// ("Meta Offc Pro", "Meta Offc Pro Medium") onto the faces those files hold.
void registerApplicationFonts();
