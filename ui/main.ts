// Entry of the UI page; the application controller is wired here.
document.body.dataset.ready = 'true';
