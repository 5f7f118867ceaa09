// Page script of the account sign-in view. The client runs it in every page
// of the view when the document is created and again when it has loaded, so
// it must be idempotent and must not assume the DOM exists yet.
(function () {
  'use strict';
  var root = document.documentElement;
  if (!root) return;
  // Lets the pages know they are shown inside the desktop client.
  root.setAttribute('data-vy-native', '1');
  if (document.readyState === 'loading' || !document.body) return;
  if (window.__vyNativeDone) return;
  window.__vyNativeDone = true;

  // The view has no tabs or windows: links that ask for one stay here.
  var links = document.querySelectorAll('a[target]');
  for (var i = 0; i < links.length; ++i) links[i].removeAttribute('target');

  // Start typing at once on the sign-in form.
  var user = document.getElementById('user');
  if (user && !user.value && typeof user.focus === 'function') user.focus();
})();
