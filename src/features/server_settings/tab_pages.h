#pragma once
// The content of each tab of a server's settings dialog, made when the tab is first shown, and
// the status line every page reports through.
#include <QString>
#include <QWidget>

#include "features/server_settings/tab_page.h"

class DialogToastHost;

namespace server_settings {

// The page of `tabId`: the tab's own page; an empty page for an id without a tab (and for the
// Sparks tab without the server's record).
QWidget *makeTabPage(int tabId, const TabPageContext &context, QWidget *parent);

// The pet settings page's section request (`focus` a section name, empty for none), acted on
// once per serial; nothing for other pages.
void notePetFocus(QWidget *page, const QString &focus, int serial);
// Whether a page holds edits that closing would lose.
bool holdsUnsavedEdits(QWidget *page);

// Shows `text` in the dialog's status toast, on the success colour for 2 s or, for a failure,
// on the danger colour for 3 s. A second call replaces the first.
void showStatus(DialogToastHost &host, const QString &text, bool error = false);

// Sets `widget`'s text of `role` to the translation of `key` and keeps the key, so that
// retranslateKept() sets it again after a language change. Roles: "text" (a text, a button, a
// section title, a row's title), "subtitle" (a row's), "placeholder" (a field's hint),
// "tooltip", "accessible".
QWidget *kept(QWidget *widget, const QString &key, const char *role = "text");
template <typename W> W *keptAs(W *widget, const QString &key, const char *role = "text")
{
    kept(widget, key, role);
    return widget;
}
// Sets every kept text under `root` (and its own) again in the current language.
void retranslateKept(QWidget *root);

} // namespace server_settings
