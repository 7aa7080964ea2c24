// Bringing a MIDlet suite to the screen: resume it when it runs, refuse
// while another MIDlet is open, else install or launch it from its services
// entry.
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "lib4619/config/services_compare.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/gui/phrase_format.h"
#include "lib4619/java/jvm_command.h"
#include "lib4619/java/jvm_commands.h"
#include "lib4619/java/midlet_state.h"
#include "lib4619/java/services_view.h"

namespace {

using l4619::java::EntryText;
using l4619::java::kMidletCategory;
using l4619::java::suite_number;

constexpr int kOpenPhraseId = 6298;  // "%s is currently open"

// The display name of the configured suite that is open, "" when no entry
// names it; the last such entry wins.
EntryText<sizeof(ServiceEntry::displayName)> open_suite_name(const ServicesSettings &s) {
    static const char kNone[sizeof(ServiceEntry::displayName)] = {};
    const ServiceEntry *found = nullptr;
    for (int i = 0; i < services_in_use(s.numOfServices); ++i) {
        const ServiceEntry &e = s.services[i];
        if (e.category == kMidletCategory &&
            suite_number(EntryText(e.id).text) == openedMidletSuiteID)
            found = &e;
    }
    return EntryText(found ? found->displayName : kNone);
}

// Tells the user to close the open MIDlet first.
int refuse_launch(const ServicesSettings &s, const char *id) {
    auto name = open_suite_name(s);
    char open_phrase[GUI_LOCALIZED_LEN], close_phrase[GUI_LOCALIZED_LEN], title[GUI_LOCALIZED_LEN];
    GUI_lookupPhrase("%s is currently open", open_phrase);
    GUI_lookupPhrase("Please close before launching another", close_phrase);
    GUI_lookupPhrase("Launch Error", title);

    const char *format = l4619::gui::checked_format(kOpenPhraseId, open_phrase);
    char first[GUI_LOCALIZED_LEN + sizeof name.text];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The phrase is the format by design; checked_format let through only
    // the one %s of its English text, which the name fills.
    snprintf(first, sizeof first, format, name.text);
#pragma GCC diagnostic pop
    char text[sizeof first + sizeof close_phrase + 2];
    snprintf(text, sizeof text, "%s\n\n%s", first, close_phrase);
    GUI_DisplayMessage(title, text);
    syslog(LOG_ERR, "Cannot launch <%s> midlet when another midlet <%s> is already open", id,
           name.text);
    return -2;
}

}  // namespace

int JwcGuiRequestDisplayMidlet(const char *id) noexcept {
    if (!id) {
        syslog(LOG_ERR, "JwcGuiRequestDisplayMidlet(): no suite id");
        return -1;
    }
    syslog(LOG_DEBUG, "JwcGuiRequestDisplayMidlet(%s)", id);
    int state = NtvMdltMgr_GetMdltStateBySuiteID(suite_number(id));
    if (state == MIDLET_STATE_ACTIVE || state == MIDLET_STATE_PAUSED)
        return jwcGuiResumeWithSuiteID(id);
    syslog(LOG_DEBUG, "RequestDisplayMIDlet state = <%d>", state);

    l4619::java::Services s = l4619::java::read_services();
    if (!s) {
        syslog(LOG_ERR, "Error reading Services settings");
        return -1;
    }
    if (anyMIDletOpen() == 1) return refuse_launch(*s, id);

    for (int i = 0; i < services_in_use(s->numOfServices); ++i) {
        const ServiceEntry &e = s->services[i];
        if (e.category != kMidletCategory || strcmp(EntryText(e.id).text, id) != 0) continue;
        // A suite without a version has never been installed.
        if (EntryText(e.version).text[0] == '\0') {
            JwcGuiRequestInstallAndDisplayMidlet(EntryText(e.url).text, i);
            continue;
        }
        return l4619::java::JvmCommand(__func__).text("launch").text(id).send();
    }
    return 0;
}
