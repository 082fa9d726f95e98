// No response URL getter of the known form.
function r(e,_){return new Function(`return (${e})(...arguments);`)(..._)}
const i={__wbg_url_82c9:function(e,_){return _.url}};
