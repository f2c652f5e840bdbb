/*
 * Routes GLib's log messages through a writer that turns warnings, criticals and errors into test
 * failures and then hands them to GLib's default writer. An atomic flag remembers that one was
 * seen, for callers to ask about later.
 */
#include "support/GLibWarnings.h"

#include <atomic>
#include <cstring>
#include <glib.h>
#include <gtest/gtest.h>
#include <string>

namespace {

std::atomic<bool> g_bSeen{false};

std::string FieldText(const GLogField* fields, gsize count, const char* key)
{
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, key) != 0 || !fields[i].value)
            continue;
        const char* value = static_cast<const char*>(fields[i].value);
        // A negative length marks a NUL-terminated string; otherwise it is the byte count.
        return fields[i].length < 0 ? std::string(value) : std::string(value, static_cast<std::size_t>(fields[i].length));
    }
    return std::string();
}

GLogWriterOutput Writer(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        g_bSeen = true;
        // Outside a running test there is no test to fail, so the flag alone records the message.
        if (::testing::UnitTest::GetInstance()->current_test_info())
            ADD_FAILURE() << FieldText(fields, count, "GLIB_DOMAIN") << " warning: "
                          << FieldText(fields, count, "MESSAGE");
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

} // namespace

void FailOnGLibWarnings()
{
    // GLib allows the writer to be set once per program.
    g_log_set_writer_func(Writer, nullptr, nullptr);
}

bool GLibWarningsSeen()
{
    return g_bSeen;
}
