// The other script's form of the response URL getter: the response comes through a call.
function r(e,_){return new Function(`return (${e})(...arguments);`)(..._)}const i={__wbg_url_82c95d5d2e2ba977:function(e,_){const n=$e(We(_).url,r_.__wbindgen_malloc,r_.__wbindgen_realloc),t=c_;Pe().setInt32(e+4,t,!0)}};
