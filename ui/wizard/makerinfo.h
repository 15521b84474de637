#pragma once

// The maker's addresses, shown in the main window and on the Finish page. Change them here only.
#define PELMARO_SITE_NAME "pelmaro.example.com"
#define PELMARO_WEB_SITE "https://pelmaro.example.com/"
#define PELMARO_FEEDBACK_ADDRESS "feedback@pelmaro.example.com"
