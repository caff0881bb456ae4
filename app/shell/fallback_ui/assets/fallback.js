// Asks the core for its information through whichever host serves the page: the window's
// script-message bridge, or the browser host's /invoke route with the token from the URL.
async function invoke(name, args = {}) {
  const bridge = window.webkit?.messageHandlers?.karvelo;
  if (bridge) return bridge.postMessage({ name, args });
  const token = new URLSearchParams(location.hash.slice(1)).get('token') ?? '';
  const response = await fetch('/invoke', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ name, args }),
  });
  return response.json();
}

const out = document.getElementById('core');
invoke('app_info')
  .then((reply) => { out.textContent = JSON.stringify(reply); })
  .catch((error) => { out.textContent = `no answer: ${error}`; });
