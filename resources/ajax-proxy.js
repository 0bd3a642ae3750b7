// Sends the page's https requests through the local proxy route, whose address the container
// puts in __zeb_proxy_url just before this script.
(function () {
  if (typeof __zeb_proxy_url !== "string" || window.__zeb_proxy_installed) {
    return;
  }
  window.__zeb_proxy_installed = true;
  var prefix = "https://";

  function proxied(url) {
    if (typeof url === "string" && url.indexOf(prefix) === 0) {
      return __zeb_proxy_url + url.substring(prefix.length);
    }
    return url;
  }

  var open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url) {
    var args = Array.prototype.slice.call(arguments);
    args[1] = proxied(String(url));
    return open.apply(this, args);
  };

  if (window.fetch) {
    var originalFetch = window.fetch;
    window.fetch = function (input, init) {
      if (typeof input === "string" || input instanceof URL) {
        return originalFetch.call(this, proxied(String(input)), init);
      }
      if (input instanceof Request && input.url.indexOf(prefix) === 0) {
        return originalFetch.call(this, new Request(proxied(input.url), input), init);
      }
      return originalFetch.call(this, input, init);
    };
  }
})();
