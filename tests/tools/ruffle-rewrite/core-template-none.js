// The template changed its form: nothing to rewrite.
function r(e,_){return new Function("return ("+e+")(...arguments);")(..._)}
const i={__wbg_url_82c95d5d2e2ba977:function(e,_){const n=Qe(_.url,__.__wbindgen_malloc,__.__wbindgen_realloc),t=n_;Te().setInt32(e+4,t,!0)}};
