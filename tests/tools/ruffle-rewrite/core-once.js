// A stand-in for a Ruffle core script, with the ExternalInterface template once.
function t(e,_){return e+_}function r(e,_){return new Function(`return (${e})(...arguments);`)(..._)}n.d(_,{V:()=>r});
