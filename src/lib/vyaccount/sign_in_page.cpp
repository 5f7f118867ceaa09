/*
 * Out-of-line constructor and destructor for the abstract sign-in page interface.
 */
#include "vyaccount/sign_in_page.h"

SignInPage::SignInPage(QObject* parent) : QObject(parent) {}

SignInPage::~SignInPage() = default;
