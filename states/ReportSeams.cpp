/*
 * Holds the one installed tools pointer, null until SetReportTools is called.
 */
#include "states/ReportSeams.h"

namespace {
IReportTools* g_pReportTools = nullptr;
}

void SetReportTools(IReportTools* tools) { g_pReportTools = tools; }

IReportTools* GetReportTools() { return g_pReportTools; }
