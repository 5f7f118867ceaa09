#pragma once

#include <QString>

class BrowserWebView;

// Clicks the middle of the first element that selector (a CSS selector)
// finds on the view's page, as the user does: mouse events on the engine's
// view, which the page sees as a click with the user's activation (unlike a
// script's element.click()). False when the element is not on screen.
bool userClick(BrowserWebView* view, const QString& selector);
